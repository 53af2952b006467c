// Loading zones: TZif files built here (valid and malformed), real files cut short, hostile
// names, the zone directory and the local zone, leap-second records, and memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/mem/mem.hpp"
#include "core/time/tz/tz.hpp"
#include "core/time/tz/tzif_testing.hpp"

namespace {

using base::runtime::Allocator;
using base::runtime::Allocator_Error;
using base::runtime::Allocator_Mode;
using base::runtime::Allocator_Result;
using base::runtime::Source_Code_Location;
using core::time::Time;
using core::tz::Load_Error;
using core::tz::Malformed_Reason;
namespace fs = std::filesystem;
using core::tz::testing::Tzif;

// Time counts nanoseconds in an int64_t, so whole seconds up to about 9.2 billion either side of
// 1970 can be multiplied by this without overflow. The farthest instant asked for in these tests,
// second -5000000000 in the year 1811, becomes -5 * 10^18 and fits.
constexpr int64_t NANOS_PER_SECOND = 1000000000;

Time at_second(int64_t second) {
  return {second * NANOS_PER_SECOND};
}

// Every zone built from a Tzif through this helper gets the same name, which the first test
// checks. The result owns its zone, so a test that expects success must call destroy on it; on a
// refusal the zone is null.
core::tz::Load_Result load(const std::vector<std::byte>& bytes) {
  return core::tz::load_from_bytes(bytes, "Test/Zone");
}

// istreambuf_iterator needs the stream's own character type, so the file is read as char and then
// copied over byte for byte. A file that cannot be opened yields an empty vector and no error, so
// a caller has to check the size itself.
std::vector<std::byte> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

// The three instants around the data's two transitions show that a transition's new offset holds
// from its own second on: 999999999 is still standard time and 1000000000 is already daylight
// time. The instant in 2026 lies long after the last transition, so only the footer can answer it.
TEST(LoadFromBytes, ReadsTheVersion2DataAndItsFooter) {
  const auto [zone, error, reason] = load(Tzif{}.bytes());
  ASSERT_EQ(error, Load_Error::None);
  EXPECT_EQ(reason, Malformed_Reason::None);
  EXPECT_EQ(core::tz::name(zone), "Test/Zone");
  EXPECT_EQ(core::tz::offset_at(zone, at_second(999999999)),
            (core::tz::Offset_Info{-3600, false, "STD"}));
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1000000000)),
            (core::tz::Offset_Info{0, true, "DST"}));
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1010000000)),
            (core::tz::Offset_Info{-3600, false, "STD"}));
  // After the data the footer's rule: 2026-07-01 is in daylight time.
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1782864000)),
            (core::tz::Offset_Info{0, true, "DST"}));
  // zone_rule is null when a zone has no footer rule, so it must be checked before the
  // abbreviation is read through it.
  ASSERT_NE(core::tz::zone_rule(zone), nullptr);
  EXPECT_EQ(core::tz::zone_rule(zone)->std_abbreviation, "STD");
  core::tz::destroy(zone);
}

TEST(LoadFromBytes, Version1DataHasNoFooterAndKeepsItsLastType) {
  // Both transitions point at type 1, so the last type is DST. The usual footer would also give
  // DST in July 2026, so the abbreviation alone would prove nothing; the null zone_rule shows that
  // no rule was read.
  Tzif v1;
  v1.version = '\0';
  v1.indices = {1, 1};
  const auto [zone, error, reason] = load(v1.bytes());
  ASSERT_EQ(error, Load_Error::None);
  EXPECT_EQ(core::tz::zone_rule(zone), nullptr);
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1782864000)).abbreviation, "DST");
  core::tz::destroy(zone);
}

// Daylight time starts on day 0 at 00:00 standard time, which is 05:00 UTC, and ends on 31
// December at 25:00 daylight time, which is 01:00 on 1 January at UTC-4 and so 05:00 UTC as well.
// The end of one year's daylight time meets the start of the next, and no standard time is left
// between them.
TEST(LoadFromBytes, AFooterWithDaylightSavingAllYear) {
  Tzif all_year;
  all_year.footer = "\nEST5EDT,0/0,J365/25\n";
  const auto [zone, error, reason] = load(all_year.bytes());
  ASSERT_EQ(error, Load_Error::None);
  // 2027-01-01 05:30 UTC, half an hour into the year by the standard clock: still daylight time.
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1798781400)),
            (core::tz::Offset_Info{-14400, true, "EDT"}));
  // The turn of the year is neither a gap nor a fold, under every policy.
  const core::datetime::Date_Time new_year{{2027, 1, 1}, {0, 30, 0, 0}};
  for (const auto policy : {core::tz::Disambiguation::Compatible, core::tz::Disambiguation::Earlier,
                            core::tz::Disambiguation::Later, core::tz::Disambiguation::Reject}) {
    // 00:30 at UTC-4 is 04:30 UTC, second 1798777800. That lies before the 05:00 UTC meeting point
    // of the two years' rules, where a conversion that looked at one rule change alone would see a
    // gap or a fold. Reject is among the policies because it would fail on either.
    EXPECT_EQ(
        core::tz::to_instant(zone, new_year, policy),
        (core::tz::Instant_Result{at_second(1798777800), core::tz::Local_Kind::Unique, true}));
  }
  core::tz::destroy(zone);
}

TEST(LoadFromBytes, FromTheLastTransitionOnTheFooterGoverns) {
  // The last transition says daylight time at 2002-01-02 19:33:20 UTC; the footer says
  // January is standard time, and the footer governs from that transition on.
  Tzif disagreeing;
  // Both transitions now lead to type 1, daylight time, so the data and the footer contradict each
  // other from the second transition on.
  disagreeing.indices = {1, 1};
  const auto [zone, error, reason] = load(disagreeing.bytes());
  ASSERT_EQ(error, Load_Error::None);
  const struct {
    int64_t second;
    core::tz::Offset_Info expected;
  } cases[] = {
      {1000000000, {0, true, "DST"}},       // the data's first transition
      {1009999999, {0, true, "DST"}},       // a second before the last one
      {1010000000, {-3600, false, "STD"}},  // the last one: the footer's standard time
      {1010086400, {-3600, false, "STD"}},  // a day later
      {1017543599, {-3600, false, "STD"}},  // 2002-03-31 02:59:59 UTC
      {1017543600, {0, true, "DST"}},       // 03:00 UTC, 02:00 STD: the rule's daylight time
  };
  // The seconds come in pairs on either side of a change, so an error of one second in either
  // direction fails here. 1017543600 is where the footer's own daylight time begins, which proves
  // that the rule runs on and is not just asked once at the last transition.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(core::tz::offset_at(zone, at_second(c.second)), c.expected);
  }
  core::tz::Transition last[1];
  // The window is one second long and starts at the last transition. The transition listed there
  // must carry the footer's standard time and not the daylight type its index names, so that
  // transitions and offset_at tell the same story.
  ASSERT_EQ(core::tz::transitions(zone, at_second(1010000000), at_second(1010000001), last), 1);
  EXPECT_EQ(last[0], (core::tz::Transition{at_second(1010000000), -3600, false, "STD"}));
  core::tz::destroy(zone);
}

// The only type is LMT with offset 0 while the footer says EST at -18000, so a reader that fell
// back on type 0 for early instants would show at once. The three seconds lie in 1811, in 1970 and
// in 2026.
TEST(LoadFromBytes, WithoutTransitionsTheFooterGovernsEveryInstant) {
  Tzif no_transitions;
  no_transitions.times.clear();
  no_transitions.indices.clear();
  no_transitions.types = {{0, 0, 0}};
  // The length is given because the string must keep its NUL: built from the literal alone,
  // std::string would stop before it and the designation would have no end.
  no_transitions.chars = std::string("LMT\0", 4);
  no_transitions.footer = "\nEST5\n";
  const auto [zone, error, reason] = load(no_transitions.bytes());
  ASSERT_EQ(error, Load_Error::None);
  for (const int64_t second : {int64_t{-5000000000}, int64_t{0}, int64_t{1782864000}}) {
    SCOPED_TRACE(second);
    EXPECT_EQ(core::tz::offset_at(zone, at_second(second)),
              (core::tz::Offset_Info{-18000, false, "EST"}));
  }
  core::tz::destroy(zone);
}

TEST(LoadFromBytes, AnEmptyNameIsAName) {
  // The two views differ in their pointer: the default one holds null, the other points at a
  // terminating NUL. Both have length 0 and must give the same empty name, unlike in load, which
  // refuses an empty name.
  for (const std::string_view name : {std::string_view{}, std::string_view{""}}) {
    const auto [zone, error, reason] = core::tz::load_from_bytes(Tzif{}.bytes(), name);
    ASSERT_EQ(error, Load_Error::None);
    EXPECT_EQ(core::tz::name(zone), "");
    core::tz::destroy(zone);
  }
}

TEST(LoadFromBytes, AnEmptyFooterKeepsTheLastType) {
  Tzif empty_footer;
  // Two newlines with nothing between them are a footer that is present but states no rule. It is
  // accepted, while a footer left out altogether is Bad_Footer. With the usual footer July 2026
  // would be DST, so STD here shows that the last type is in force.
  empty_footer.footer = "\n\n";
  const auto [zone, error, reason] = load(empty_footer.bytes());
  ASSERT_EQ(error, Load_Error::None);
  EXPECT_EQ(core::tz::zone_rule(zone), nullptr);
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1782864000)).abbreviation, "STD");
  core::tz::destroy(zone);
}

TEST(LoadFromBytes, RefusesMalformedDataWithTheReason) {
  // A case spoils the data in one of two ways: `change` edits the fields before they are encoded,
  // `damage` edits the encoded bytes. Faults that the builder cannot express, such as a wrong
  // magic or a cut, need the second way.
  struct Case {
    const char* what;
    std::function<void(Tzif&)> change;
    std::function<void(std::vector<std::byte>&)> damage;
    Malformed_Reason reason;
  };
  const auto none = [](Tzif&) {};
  const auto intact = [](std::vector<std::byte>&) {};
  // Each case should break one rule only, since the test names the exact reason and a second fault
  // could be found first. In the version 1 block case, byte 39 is the low byte of the big-endian
  // type count, which takes bytes 36 to 39 of the 44-byte header, so a zero there makes the count
  // zero.
  const Case cases[] = {
      {"bad magic", none, [](auto& b) { b[0] = std::byte{'X'}; }, Malformed_Reason::Bad_Magic},
      {"bad version", [](Tzif& z) { z.version = 'x'; }, intact, Malformed_Reason::Bad_Version},
      {"no bytes", none, [](auto& b) { b.clear(); }, Malformed_Reason::Truncated},
      {"no types",
       [](Tzif& z) {
         // The transitions go too, since their indices would otherwise point at types that no
         // longer exist and a different reason might be reported.
         z.types.clear();
         z.times.clear();
         z.indices.clear();
       },
       intact, Malformed_Reason::Bad_Counts},
      {"no designation bytes",
       [](Tzif& z) {
         z.chars.clear();
         z.types = {{0, 0, 0}};
         z.times.clear();
         z.indices.clear();
       },
       intact, Malformed_Reason::Bad_Counts},
      {"isutcnt neither 0 nor typecnt", [](Tzif& z) { z.isut_count = 1; }, intact,
       Malformed_Reason::Bad_Counts},
      {"isstdcnt neither 0 nor typecnt", [](Tzif& z) { z.isstd_count = 3; }, intact,
       Malformed_Reason::Bad_Counts},
      {"more than 256 types",
       [](Tzif& z) {
         // A transition names its type in one byte, so index 255 is the highest and 256 types are
         // the most that can be reached; 257 is the first count refused.
         z.types.resize(257, {0, 0, 0});
       },
       intact, Malformed_Reason::Bad_Counts},
      {"shorter than its counts", none, [](auto& b) { b.resize(60); }, Malformed_Reason::Truncated},
      {"a header cut short", none, [](auto& b) { b.resize(30); }, Malformed_Reason::Truncated},
      {"transitions out of order",
       [](Tzif& z) {
         z.times = {1010000000, 1000000000};
       },
       intact, Malformed_Reason::Unsorted_Transitions},
      {"two transitions at once",
       [](Tzif& z) {
         // Equal times are refused like descending ones: transitions must strictly increase, or
         // two types would claim the same second.
         z.times = {1000000000, 1000000000};
       },
       intact, Malformed_Reason::Unsorted_Transitions},
      {"a transition's type out of range",
       [](Tzif& z) {
         // The data has two types, so 0 and 1 are the valid indices and 2 is the first one out of
         // range.
         z.indices = {1, 2};
       },
       intact, Malformed_Reason::Index_Out_Of_Range},
      {"a designation index past the bytes", [](Tzif& z) { z.types[1].designation = 8; }, intact,
       Malformed_Reason::Index_Out_Of_Range},
      {"a daylight flag of 2", [](Tzif& z) { z.types[1].is_dst = 2; }, intact,
       Malformed_Reason::Bad_Type},
      {"an offset of 26 hours", [](Tzif& z) { z.types[0].offset = 93600; }, intact,
       Malformed_Reason::Offset_Out_Of_Range},
      {"the offset -2^31", [](Tzif& z) { z.types[0].offset = INT32_MIN; }, intact,
       Malformed_Reason::Offset_Out_Of_Range},
      {"a designation without its NUL", [](Tzif& z) { z.chars = std::string("STD\0DST", 7); },
       intact, Malformed_Reason::Unterminated_Designation},
      {"leap seconds out of order",
       [](Tzif& z) {
         // The corrections 1 and 2 are a proper sequence; the fault is the repeated time, so
         // leap-second records must strictly increase as well.
         z.leaps = {{78796800, 1}, {78796800, 2}};
       },
       intact, Malformed_Reason::Bad_Leap_Seconds},
      {"no footer", [](Tzif& z) { z.footer.clear(); }, intact, Malformed_Reason::Bad_Footer},
      {"a footer without its last newline", [](Tzif& z) { z.footer = "\nEST5"; }, intact,
       Malformed_Reason::Bad_Footer},
      {"a footer that is no rule", [](Tzif& z) { z.footer = "\nnonsense\n"; }, intact,
       Malformed_Reason::Bad_Footer},
      {"a version 1 block whose counts are bad", none,
       [](auto& b) { b[39] = std::byte{0}; },  // typecnt of the first header
       Malformed_Reason::Bad_Counts},
      {"more than 1 MiB", none, [](auto& b) { b.resize((1 << 20) + 1); },
       Malformed_Reason::Too_Large},
  };
  // The order matters: the fields are changed first, then encoded, and only then are the bytes
  // damaged. Every case starts from a fresh Tzif, so no fault carries over to the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tzif tzif;
    c.change(tzif);
    std::vector<std::byte> bytes = tzif.bytes();
    c.damage(bytes);
    const core::tz::Load_Result result = load(bytes);
    EXPECT_EQ(result.zone, nullptr);
    EXPECT_EQ(result.error, Load_Error::Malformed);
    EXPECT_EQ(result.reason, c.reason);
  }
}

TEST(LoadFromBytes, ARealFileCutShortAtEveryLengthIsRefused) {
  const std::vector<std::byte> whole = read_whole("/usr/share/zoneinfo/America/New_York");
  // read_whole returns nothing for a missing file, and the loop below would then run zero times
  // and pass. This check stops the test before that.
  ASSERT_GT(whole.size(), 1000u);
  // The lengths run from 0 to one byte less than the whole, which lacks just the newline that
  // closes the footer. Each prefix is a view of the same bytes, so nothing is copied. An ASSERT
  // ends the test at the first length that is accepted, where the rest would only repeat it.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const core::tz::Load_Result result =
        core::tz::load_from_bytes(std::span(whole).first(length), "America/New_York");
    ASSERT_EQ(result.error, Load_Error::Malformed) << "at " << length << " bytes";
  }
  // The uncut file must load, which shows that the refusals above come from the cut and not from
  // the file.
  const auto [zone, error, reason] = core::tz::load_from_bytes(whole, "America/New_York");
  EXPECT_EQ(error, Load_Error::None);
  core::tz::destroy(zone);
}

TEST(LoadFromBytes, KeepsAndReportsLeapSecondRecords) {
  Tzif with_leaps;
  // Record times count the leap seconds before them. 78796800 is 1972-07-01 00:00:00 UTC with none
  // before it; 1973-01-01 00:00:00 is 94694400, and the one leap second already inserted makes it
  // 94694401.
  with_leaps.leaps = {{78796800, 1}, {94694401, 2}};
  const auto [zone, error, reason] = load(with_leaps.bytes());
  ASSERT_EQ(error, Load_Error::None);
  EXPECT_EQ(std::vector(core::tz::leap_seconds(zone).begin(), core::tz::leap_seconds(zone).end()),
            (std::vector<core::tz::Leap_Second>{{78796800, 1}, {94694401, 2}}));
  core::tz::destroy(zone);
}

TEST(LoadFromBytes, LoadsTheLeapSecondZonesOfTheDirectory) {
  if (!fs::exists("/usr/share/zoneinfo/right/UTC")) {
    GTEST_SKIP() << "this zone database has no right/ zones";
  }
  const auto [zone, error, reason] = core::tz::load("right/UTC");
  ASSERT_EQ(error, Load_Error::None);
  const auto leaps = core::tz::leap_seconds(zone);
  // 27 leap seconds have been inserted since 1972. The check is a lower bound, so a zone database
  // with more of them still passes.
  ASSERT_GE(leaps.size(), 27u);
  EXPECT_EQ(leaps[0], (core::tz::Leap_Second{78796800, 1}));  // after 1972-06-30 23:59:60
  // Each record carries the running total, not a step, so every one must be exactly one above the
  // record before it as long as leap seconds are only inserted.
  for (std::size_t i = 1; i < leaps.size(); ++i) {
    EXPECT_EQ(leaps[i].correction, leaps[i - 1].correction + 1);
  }
  // No conversion applies them.
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1782864000)),
            (core::tz::Offset_Info{0, false, "UTC"}));
  core::tz::destroy(zone);
}

// ---------------------------------------------------------------------------------------------
// Names and the zone directory
// ---------------------------------------------------------------------------------------------

// Sets an environment variable for a test and puts the old value back after it.
class Environment {
 public:
  // The old value is copied into a string before the variable changes, because setenv and unsetenv
  // may invalidate the pointer that getenv returned. A null `value` removes the variable, which is
  // not the same as setting it to "". Only the pointer to `name` is kept, so the name must outlive
  // the object; the tests pass literals.
  Environment(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // The optional tells a variable that was unset from one that was set to an empty string, so each
  // goes back to exactly what it was.
  ~Environment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, possibly over a value that another object
  // had set in between.
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  const char* name_;
  // Empty when the variable did not exist before the test.
  std::optional<std::string> old_;
};

TEST(Load, RefusesHostileNamesBeforeOpeningAnything) {
  const std::string too_long(256, 'a');
  // The view with the NUL is given its length, 18: 16 characters of a real zone name, the NUL and
  // an x. Without the length it would end at the NUL and be an ordinary, valid name. The last
  // entry has 256 characters, which is already too long.
  const std::string_view hostile[] = {
      "",
      "..",
      "../../etc/passwd",
      "America/../../../etc/passwd",
      "America/..",
      "/etc/passwd",
      std::string_view("America/New_York\0x", 18),
      too_long,
  };
  for (const std::string_view name : hostile) {
    SCOPED_TRACE(testing::Message() << '"' << name << '"');
    // Invalid_Name and not No_Such_Zone is the point: the name itself is turned down, which a
    // failed lookup would not show. Both calls return a null zone, so there is nothing to destroy.
    EXPECT_EQ(core::tz::load(name).error, Load_Error::Invalid_Name);
    EXPECT_EQ(core::tz::load(name).zone, nullptr);
  }
  // Dots that are no parent component are names like any other.
  EXPECT_EQ(core::tz::load("America/..New_York").error, Load_Error::No_Such_Zone);
  // A single dot component does not lead out of the directory, so the name is accepted and loads
  // the real zone.
  const auto [zone, error, reason] = core::tz::load("./America/New_York");
  EXPECT_EQ(error, Load_Error::None);
  core::tz::destroy(zone);
}

TEST(Load, NoSuchZone) {
  // The three names fail in different ways: the first does not exist, the second is a directory,
  // and the third uses a zone file as if it were a directory. The caller gets the same answer for
  // all of them.
  for (const char* name : {"Nowhere/Atlantis", "America", "America/New_York/x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(core::tz::load(name).error, Load_Error::No_Such_Zone);
  }
}

// Gives each test its own directory under /tmp with one valid zone, Test/Zone. The fixture does
// not touch TZDIR; a test that wants its zones looked up here has to set it through Environment.
class Zone_Directory : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tz_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "Test");
    write(root_ / "Test" / "Zone", Tzif{}.bytes());
  }
  // remove_all deletes symbolic links themselves and does not follow them, so the links made by
  // the listing test do not lead it astray.
  void TearDown() override { fs::remove_all(root_); }

  // The parent directory must exist already. An empty vector still creates a file, of size 0,
  // which the empty-file test relies on. The data is flushed when `out` goes out of scope, so the
  // file is complete on return.
  static void write(const fs::path& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  fs::path root_;
};

TEST_F(Zone_Directory, TzdirNamesTheDirectory) {
  const Environment tzdir{"TZDIR", root_.c_str()};
  const auto [zone, error, reason] = core::tz::load("Test/Zone");
  ASSERT_EQ(error, Load_Error::None);
  EXPECT_EQ(core::tz::offset_at(zone, at_second(1000000000)).abbreviation, "DST");
  core::tz::destroy(zone);
  // The zone exists in the system's directory but not in this one, so TZDIR replaces the default
  // directory and there is no second lookup there.
  EXPECT_EQ(core::tz::load("America/New_York").error, Load_Error::No_Such_Zone);
}

TEST_F(Zone_Directory, AFifoIsNoZoneAndDoesNotHang) {
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and here nobody
  // does. A load that simply opened the path would hang the test.
  ASSERT_EQ(mkfifo((root_ / "Fifo").c_str(), 0600), 0);
  const Environment tzdir{"TZDIR", root_.c_str()};
  EXPECT_EQ(core::tz::load("Fifo").error, Load_Error::No_Such_Zone);
}

TEST_F(Zone_Directory, RefusesAFileLargerThanTheBound) {
  std::vector<std::byte> huge = Tzif{}.bytes();
  // The file begins with valid data and is padded to 1048577 bytes, one more than 1 MiB, so its
  // size is the only fault.
  huge.resize((1 << 20) + 1);
  write(root_ / "Huge", huge);
  const Environment tzdir{"TZDIR", root_.c_str()};
  const core::tz::Load_Result result = core::tz::load("Huge");
  EXPECT_EQ(result.error, Load_Error::Malformed);
  EXPECT_EQ(result.reason, Malformed_Reason::Too_Large);
}

TEST_F(Zone_Directory, AnEmptyFileIsTzifCutShort) {
  // The file exists, so the answer is Malformed and not No_Such_Zone.
  write(root_ / "Empty", {});
  const Environment tzdir{"TZDIR", root_.c_str()};
  const core::tz::Load_Result result = core::tz::load("Empty");
  EXPECT_EQ(result.error, Load_Error::Malformed);
  EXPECT_EQ(result.reason, Malformed_Reason::Truncated);
}

TEST_F(Zone_Directory, ListsTheZoneFilesSortedWithoutTheCopiesAndOtherFiles) {
  fs::create_directories(root_ / "A" / "B");
  fs::create_directories(root_ / "right");
  fs::create_directories(root_ / "posix");
  fs::create_directories(root_ / "Empty");
  const std::vector<std::byte> zone = Tzif{}.bytes();
  write(root_ / "A" / "B" / "C", zone);
  // These two and localtime hold valid zone data, so it is their names that must keep them off the
  // list, not their contents.
  write(root_ / "right" / "UTC", zone);
  write(root_ / "posix" / "UTC", zone);
  write(root_ / "localtime", zone);
  write(root_ / "zone.tab", {std::byte{'#'}, std::byte{'\n'}});
  // One byte, the first of the magic: a file too short for the whole magic has to be passed over
  // without an error.
  write(root_ / "Tiny", {std::byte{'T'}});
  // A link to a zone file is listed under its own name, while links to a directory or to nothing
  // are left out.
  fs::create_symlink(root_ / "Test" / "Zone", root_ / "Alias");
  fs::create_symlink(root_ / "Test", root_ / "Folder_Link");  // not followed
  fs::create_symlink(root_ / "Nowhere", root_ / "Dangling");
  ASSERT_EQ(mkfifo((root_ / "Fifo").c_str(), 0600), 0);
  const Environment tzdir{"TZDIR", root_.c_str()};
  const auto [list, error] = core::tz::list_zones();
  ASSERT_EQ(error, Load_Error::None);
  const auto names = core::tz::zone_names(list);
  // The names are compared before the list is destroyed, since a string_view does not own its
  // characters.
  EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()),
            (std::vector<std::string_view>{"A/B/C", "Alias", "Test/Zone"}));
  core::tz::destroy(list);
}

TEST_F(Zone_Directory, NoDirectoryNoList) {
  // The temporary path lives until the end of this declaration, and setenv copies the value, so
  // the pointer is not needed afterwards.
  const Environment tzdir{"TZDIR", (root_ / "Nowhere").c_str()};
  const auto [list, error] = core::tz::list_zones();
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(error, Load_Error::No_Such_Zone);
  // zone_names accepts the null list of a failed call and gives an empty range, so a caller may
  // loop over it without checking first.
  EXPECT_TRUE(core::tz::zone_names(list).empty());
}

// A file with fewer than four bytes, or one that cannot be opened, makes read fail, so the answer
// is false and the partly filled buffer is not compared.
bool starts_tzif(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && std::string_view(magic, 4) == "TZif";
}

TEST(ListZones, AgreesWithAWalkOfTheSystemDirectory) {
  const fs::path root = "/usr/share/zoneinfo";
  // Null removes TZDIR, so that list_zones reads the system's directory, the same one that is
  // walked here.
  const Environment tzdir{"TZDIR", nullptr};
  std::vector<std::string> walked;
  // By default the iterator does not descend into linked directories, while is_regular_file
  // follows a link to its file. Both match what the fixture's listing test demands of list_zones.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (it->is_directory() && (relative == "right" || relative == "posix")) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && relative != "localtime" && starts_tzif(it->path())) {
      walked.push_back(relative);
    }
  }
  // The walk comes in directory order, so it is sorted by plain string comparison, the order the
  // list must have too.
  std::sort(walked.begin(), walked.end());
  // Guards against a walk that finds next to nothing, where two empty lists would agree.
  ASSERT_GT(walked.size(), 300u);
  const auto [list, error] = core::tz::list_zones();
  ASSERT_EQ(error, Load_Error::None);
  const auto names = core::tz::zone_names(list);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), walked);
  core::tz::destroy(list);
}

// ---------------------------------------------------------------------------------------------
// The local zone
// ---------------------------------------------------------------------------------------------

TEST_F(Zone_Directory, LocalZoneFromTz) {
  // The cases below point into this string, both as a C string and as a view, so it must outlive
  // them.
  const std::string absolute = (root_ / "Test" / "Zone").string();
  struct Case {
    const char* tz;  // null: unset
    std::string_view name;
    int32_t offset_in_july_2026;
  };
  // A colon in front is dropped. A value that is a rule serves as its own name, and its sign is
  // turned: POSIX counts west as positive, so -3:30 is 3.5 hours east, 12600 seconds. An empty
  // value, an unknown zone and a path leading out of the directory all end in UTC without an
  // error. The absolute path gives 0 because the test zone's daylight offset is 0.
  const Case cases[] = {
      {"America/New_York", "America/New_York", -14400},
      {":Europe/London", "Europe/London", 3600},
      {absolute.c_str(), absolute, 0},
      {"EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0", -14400},
      {"<+0330>-3:30", "<+0330>-3:30", 12600},
      {"", "UTC", 0},
      {":", "UTC", 0},
      {"Nowhere/Atlantis", "UTC", 0},
      {"../../etc/passwd", "UTC", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    // Made anew in each round and destroyed at its end, so TZ has its old value back before the
    // next case sets it.
    const Environment tz{"TZ", c.tz};
    const auto [zone, error, reason] = core::tz::load_local();
    ASSERT_EQ(error, Load_Error::None);
    EXPECT_EQ(core::tz::name(zone), c.name);
    EXPECT_EQ(core::tz::offset_at(zone, at_second(1782864000)).utc_offset, c.offset_in_july_2026);
    core::tz::destroy(zone);
  }
}

TEST(LoadLocal, WithoutTzReadsEtcLocaltime) {
  const Environment tz{"TZ", nullptr};
  const auto [zone, error, reason] = core::tz::load_local();
  ASSERT_EQ(error, Load_Error::None);
  ASSERT_NE(zone, nullptr);
  if (fs::exists("/etc/localtime")) {
    // The file is loaded with an empty name because only offsets are compared; which zone this
    // machine uses is not known to the test.
    const auto [file, file_error, file_reason] =
        core::tz::load_from_bytes(read_whole("/etc/localtime"), "");
    ASSERT_EQ(file_error, Load_Error::None);
    EXPECT_EQ(core::tz::offset_at(zone, at_second(1782864000)),
              core::tz::offset_at(file, at_second(1782864000)));
    core::tz::destroy(file);
  } else {
    EXPECT_EQ(core::tz::name(zone), "UTC");
  }
  core::tz::destroy(zone);
}

// ---------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------

// Passes requests on to the context's allocator of its making until `budget` requests are
// spent, then answers Out_Of_Memory.
struct Rationed_Allocator {
  // The allocator that requests are handed to. In the tests below it is the tracker, so whatever
  // gets through is still counted.
  Allocator backing;
  // Requests still to be granted. The count goes down across calls because `proc` reaches the
  // object through its data pointer, so the object must outlive every scope whose allocator points
  // at it.
  int budget;

  static Allocator_Result proc(void* data, Allocator_Mode mode, int64_t size, int64_t alignment,
                               void* old_memory, int64_t old_size, Source_Code_Location location) {
    auto* self = static_cast<Rationed_Allocator*>(data);
    // Free costs nothing and is not refused; otherwise, once the budget was spent, the code under
    // test could not give back what it already held. With a budget of 1 the first request passes
    // and the second is refused; the count then stays at or below zero, so all later ones are
    // refused too.
    if (mode != Allocator_Mode::Free && self->budget-- <= 0) {
      return {{}, Allocator_Error::Out_Of_Memory};
    }
    return self->backing.procedure(self->backing.data, mode, size, alignment, old_memory, old_size,
                                   location);
  }
};

class Tracked : public testing::Test {
 protected:
  void SetUp() override {
    core::mem::tracking_allocator_init(&tracker_, base::runtime::heap_allocator(),
                                       base::runtime::heap_allocator());
  }
  void TearDown() override { core::mem::tracking_allocator_destroy(&tracker_); }

  // Runs `work` with the tracker in front, then expects nothing live and no bad free.
  void expect_no_leak(const std::function<void()>& work) {
    {
      // The context is copied, given the tracker as its allocator and made current by the scope
      // until the inner block ends. The checks stand after that block, when the locals of `work`
      // are gone and handles among them have let go of their zones.
      base::runtime::Context copy = base::runtime::context();
      copy.allocator = core::mem::tracking_allocator(&tracker_);
      const base::runtime::Context_Scope scope{copy};
      work();
    }
    EXPECT_EQ(tracker_.live_allocations.size(), 0);
    EXPECT_EQ(tracker_.bad_frees.size(), 0);
  }

  core::mem::Tracking_Allocator tracker_{};
};

TEST_F(Tracked, LoadingAndDestroyingZonesLeavesNothingLive) {
  // If the library did not use the context's allocator, the tracker would see nothing and the leak
  // check would pass without testing anything. This flag proves that a loaded zone does show up
  // there.
  bool tracked = false;
  expect_no_leak([&] {
    // The last two names fail to load, so destroy is also called with a null zone, which it must
    // accept.
    for (const char* name : {"America/New_York", "Europe/Dublin", "right/UTC", "Nowhere/x", ".."}) {
      core::tz::destroy(core::tz::load(name).zone);
    }
    const auto [zone, error, reason] = core::tz::load("Australia/Lord_Howe");
    tracked = tracker_.live_allocations.size() == 1;  // the zone's one block
    core::tz::destroy(zone);
    core::tz::destroy(core::tz::load_rule("EST5EDT,M3.2.0,M11.1.0").zone);
    core::tz::destroy(core::tz::load_rule("nonsense").zone);
    core::tz::destroy(core::tz::load_local().zone);
    core::tz::destroy(core::tz::load_utc().zone);
    std::vector<std::byte> cut = Tzif{}.bytes();
    // Removes only the newline that closes the footer, so the load fails at the very end of the
    // data, the latest point at which something could be left allocated.
    cut.resize(cut.size() - 1);
    core::tz::destroy(core::tz::load_from_bytes(cut, "cut").zone);
  });
  EXPECT_TRUE(tracked);
}

// A handle is the sole owner of its zone; two copies would destroy it twice.
static_assert(!std::is_copy_constructible_v<core::tz::Zone_Handle> &&
              !std::is_copy_assignable_v<core::tz::Zone_Handle>);
static_assert(std::is_nothrow_move_constructible_v<core::tz::Zone_Handle> &&
              std::is_nothrow_move_assignable_v<core::tz::Zone_Handle>);
// A living handle stands for its zone; a temporary one, which would leave it dangling, does not.
static_assert(std::is_convertible_v<const core::tz::Zone_Handle&, const core::tz::Zone*>);
static_assert(!std::is_convertible_v<core::tz::Zone_Handle&&, const core::tz::Zone*>);

TEST_F(Tracked, AZoneHandleDestroysItsZoneOnceWhereverItMoves) {
  expect_no_leak([&] {
    const auto live = [&] { return tracker_.live_allocations.size(); };
    // A handle made without a zone owns nothing and tests false.
    core::tz::Zone_Handle outer;
    EXPECT_FALSE(outer);
    {
      core::tz::Zone_Handle inner{core::tz::load_utc().zone};
      EXPECT_EQ(live(), 1);
      // The zone changes hands without a new allocation. `inner` is left null, so the end of its
      // block destroys nothing and the count stays at 1.
      outer = std::move(inner);
      EXPECT_EQ(inner.get(), nullptr);
    }
    EXPECT_EQ(live(), 1);
    EXPECT_EQ(core::tz::name(outer), "UTC");
    core::tz::Zone_Handle second{std::move(outer)};
    // `outer` was emptied by the move above, so the assignment has nothing to destroy and two
    // zones are now live, UTC in `second` and EST5 here.
    outer = core::tz::Zone_Handle{core::tz::load_rule("EST5").zone};
    EXPECT_EQ(live(), 2);
    second = std::move(outer);  // UTC goes
    EXPECT_EQ(live(), 1);
    EXPECT_EQ(core::tz::name(second), "EST5");
    // release gives the zone up without destroying it: the handle is empty but the count is still
    // 1. From here on the caller has to destroy the zone by hand, or expect_no_leak would report
    // it.
    const core::tz::Zone* given_up = second.release();
    EXPECT_FALSE(second);
    EXPECT_EQ(live(), 1);
    core::tz::destroy(given_up);
  });
}

TEST_F(Tracked, AZoneListIsOneBlockThatDestroyReturns) {
  expect_no_leak([&] {
    const auto [list, error] = core::tz::list_zones();
    ASSERT_EQ(error, Load_Error::None);
    EXPECT_EQ(tracker_.live_allocations.size(), 1);
    core::tz::destroy(list);
    // With a budget of 0 the very first request is refused, so list_zones has to report the
    // failure with a null list. It stands before the scope below because the new context holds its
    // address.
    Rationed_Allocator refusing{base::runtime::context().allocator, 0};
    base::runtime::Context copy = base::runtime::context();
    copy.allocator = {Rationed_Allocator::proc, &refusing};
    const base::runtime::Context_Scope scope{copy};
    const auto refused = core::tz::list_zones();
    EXPECT_EQ(refused.list, nullptr);
    EXPECT_EQ(refused.error, Load_Error::Out_Of_Memory);
  });
}

TEST_F(Tracked, OutOfMemoryAtEachRequestIsAnErrorAndLeaksNothing) {
  expect_no_leak([&] {
    // A load makes at least two requests, so budgets 0 and 1 refuse the first and the second in
    // turn. With 1, the block already granted has to be freed on the way out, which the tracker
    // checks at the end. If load comes to make more requests, the bound must rise for each of them
    // to be refused once.
    for (int budget = 0; budget < 2; ++budget) {
      SCOPED_TRACE(budget);
      // Takes its backing from the current context, which is the tracker, before the scope below
      // puts the rationed allocator in its place.
      Rationed_Allocator rationed{base::runtime::context().allocator, budget};
      base::runtime::Context copy = base::runtime::context();
      copy.allocator = {Rationed_Allocator::proc, &rationed};
      const base::runtime::Context_Scope scope{copy};
      const core::tz::Load_Result result = core::tz::load("America/New_York");
      EXPECT_EQ(result.error, Load_Error::Out_Of_Memory);
      EXPECT_EQ(result.zone, nullptr);
    }
  });
}

}  // namespace
