// Look-ups: wall clock readings of instants, and the instants of wall clock readings in gaps and
// folds under each policy, checked by hand on zones built here from the transitions and rules of
// the real ones; and the bucketed searches against a plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/time/tz/tz.hpp"
#include "core/time/tz/tzif_testing.hpp"
#include "core/time/tz/zone.hpp"

namespace {

using core::datetime::Date_Time;
using core::time::Time;
using core::tz::Disambiguation;
using core::tz::Local_Kind;
using core::tz::testing::Type;
using core::tz::testing::Tzif;

// EXPECT_TRUE records a bad date but lets the caller go on, so a mistyped case still yields
// whatever components_to_time returned beside its false `ok`.
Time utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  const auto [t, ok] = core::time::components_to_time(year, month, day, hour, minute, 0, 0);
  EXPECT_TRUE(ok);
  return t;
}

// The division is exact, as utc gives whole seconds only; so its rounding towards zero does no
// harm before 1970.
int64_t utc_second(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  return utc(year, month, day, hour, minute)._nsec / 1000000000;
}

// Nothing is validated here, which lets a case name a reading that no clock in its zone showed,
// such as 02:30 in a gap.
Date_Time wall(int64_t year, int8_t month, int8_t day, int8_t hour, int8_t minute) {
  return {{year, month, day}, {hour, minute, 0, 0}};
}

// ---------------------------------------------------------------------------------------------
// Fixtures: real zones cut down to the years the tests ask about, their footers kept
// ---------------------------------------------------------------------------------------------

struct Change {
  // In UTC seconds since 1970. The type named beside it holds from this very second on.
  int64_t second;
  // An index into Fixture::types, not into the abbreviations.
  uint8_t type;
};

struct Fixture {
  std::string_view name;
  // The third number of each type is the byte in `chars` where its abbreviation begins: in
  // "LMT\0EST\0EDT\0" EST begins at 4 and EDT at 8.
  std::vector<Type> types;
  // Built with an explicit length, since the text holds NULs: made from the literal alone, the
  // string would end at the first of them and lose the later abbreviations.
  std::string chars;
  // In ascending order, as the look-ups search them by halves. May be empty, as for Etc/GMT+5,
  // whose one type then holds throughout.
  std::vector<Change> changes;
  // A POSIX TZ string, which counts offsets westwards: the 5 of EST5EDT is the -18000 of the
  // types. It answers for instants past the last change.
  std::string rule;
};

// Times and indices are emptied first, so that only the fixture's own changes count. The two lists
// are filled in step and must stay equally long: entry i of one belongs to entry i of the other.
Tzif tzif_of(const Fixture& f) {
  Tzif z;
  z.types = f.types;
  z.chars = f.chars;
  z.times.clear();
  z.indices.clear();
  for (const Change& c : f.changes) {
    z.times.push_back(c.second);
    z.indices.push_back(c.type);
  }
  // A TZif footer is the rule string between two newlines.
  z.footer = "\n" + f.rule + "\n";
  return z;
}

const std::vector<Fixture>& fixtures() {
  using std::string;
  // A local static is built at the first call and then shared, so the order in which the file's
  // globals are set up does not matter to it. The changes are written as UTC: Sydney's of 16:00 on
  // 4 October 2025 is 02:00 on the 5th at +10:00.
  static const std::vector<Fixture> all{
      {"America/New_York",
       {{-17762, 0, 0}, {-18000, 0, 4}, {-14400, 1, 8}},
       string("LMT\0EST\0EDT\0", 12),
       {{-2717650800, 1}, {utc_second(2026, 3, 8, 7, 0), 2}, {utc_second(2026, 11, 1, 6, 0), 1}},
       "EST5EDT,M3.2.0,M11.1.0"},
      {"Europe/London",
       {{0, 0, 0}, {3600, 1, 4}},
       string("GMT\0BST\0", 8),
       {{utc_second(2026, 3, 29, 1, 0), 1}, {utc_second(2026, 10, 25, 1, 0), 0}},
       "GMT0BST,M3.5.0/1,M10.5.0"},
      {"Australia/Sydney",
       {{36000, 0, 0}, {39600, 1, 5}},
       string("AEST\0AEDT\0", 10),
       {{utc_second(2025, 10, 4, 16, 0), 1},
        {utc_second(2026, 4, 4, 16, 0), 0},
        {utc_second(2026, 10, 3, 16, 0), 1}},
       "AEST-10AEDT,M10.1.0,M4.1.0/3"},
      {"Australia/Lord_Howe",
       {{37800, 0, 0}, {39600, 1, 6}},
       string("+1030\0+11\0", 10),
       {{utc_second(2025, 10, 4, 15, 30), 1},
        {utc_second(2026, 4, 4, 15, 0), 0},
        {utc_second(2026, 10, 3, 15, 30), 1}},
       "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"},
      {"Pacific/Apia",
       {{-39600, 0, 0}, {-36000, 1, 4}, {50400, 1, 8}, {46800, 0, 12}},
       string("-11\0-10\0+14\0+13\0", 16),
       {{utc_second(2011, 9, 24, 14, 0), 1},
        {utc_second(2011, 12, 30, 10, 0), 2},
        {utc_second(2012, 3, 31, 14, 0), 3}},
       "<+13>-13"},
      {"Europe/Dublin",  // negative daylight saving: winter's GMT is the daylight time
       {{3600, 0, 0}, {0, 1, 4}},
       string("IST\0GMT\0", 8),
       {{utc_second(2025, 10, 26, 1, 0), 1},
        {utc_second(2026, 3, 29, 1, 0), 0},
        {utc_second(2026, 10, 25, 1, 0), 1}},
       "IST-1GMT0,M10.5.0,M3.5.0/1"},
      {"Asia/Kathmandu",
       {{19800, 0, 0}, {20700, 0, 6}},
       string("+0530\0+0545\0", 12),
       {{504901800, 1}},
       "<+0545>-5:45"},
      {"Pacific/Chatham",
       {{45900, 0, 0}, {49500, 1, 6}},
       string("+1245\0+1345\0", 12),
       {{utc_second(2025, 9, 27, 14, 0), 1}},
       "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45"},
      {"Etc/GMT+5", {{-18000, 0, 0}}, string("-05\0", 4), {}, "<-05>5"},
      {"America/Sao_Paulo",
       {{-7200, 1, 0}, {-10800, 0, 4}},
       string("-02\0-03\0", 8),
       {{1550368800, 1}},
       "<-03>3"},
      {"Antarctica/Troll",
       {{0, 0, 0}, {7200, 1, 4}},
       string("+00\0+02\0", 8),
       {{utc_second(2025, 10, 26, 1, 0), 0}, {utc_second(2026, 3, 29, 1, 0), 1}},
       "<+00>0<+02>-2,M3.5.0/1,M10.5.0/3"},
      {"Europe/Amsterdam",  // local mean time, +00:19:32, until 1835
       {{1172, 0, 0}, {3600, 0, 4}, {7200, 1, 8}},
       string("LMT\0CET\0CEST\0", 13),
       {{-4260211200, 1}},
       "CET-1CEST,M3.5.0,M10.5.0/3"},
  };
  return all;
}

// A zone for a test, destroyed after it: a fixture by name, or a zone of a rule string alone
// when the name holds a comma.
core::tz::Zone_Handle load_zone(std::string_view name) {
  // The comma tells the two apart because no fixture's name has one. A rule without daylight
  // saving, such as "<+13>-13", has none either and would be looked up as a name.
  if (name.find(',') != std::string_view::npos) {
    return core::tz::Zone_Handle{core::tz::load_rule(name).zone};
  }
  for (const Fixture& f : fixtures()) {
    if (f.name == name) {
      return core::tz::Zone_Handle{core::tz::load_from_bytes(tzif_of(f).bytes(), name).zone};
    }
  }
  // ADD_FAILURE does not leave the function, so an empty handle goes back. The tests that loop
  // over cases stop at it with ASSERT_TRUE, because a look-up in a null zone ends the whole
  // process.
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

struct Resolution_Case {
  const char* what;
  const char* zone;  // a zone name, or a rule string when it holds a comma
  Date_Time local;
  Local_Kind kind;
  // In a gap no instant reads `local`, and this is `local` under the offset after the change. New
  // York's 02:30 on 8 March 2026 at -4 h gives 06:30 UTC, half an hour before the change at 07:00.
  Time earlier;     // the earlier candidate (the only one when unique)
  // In a gap, `local` under the offset before the change: the same 02:30 at -5 h gives 07:30 UTC.
  // When the reading is unique this equals `earlier`.
  Time later;       // the later candidate
  // The zero Time when the reading is unique.
  Time transition;  // the change behind a gap or fold
};

// The boundary cases pin half-open ranges: 02:00 is already in New York's gap, and 02:00 is
// already past its fold. Samoa's gap is a whole day, from -10 h to +14 h, so its candidates lie 24
// hours apart. In "EST5EDT,0/0,J365/25" daylight time ends at 25:00 on 31 December, which is 05:00
// UTC on 1 January, the very instant the next year's begins, so the clock never changes.
const Resolution_Case RESOLUTION_CASES[] = {
    {"New York, spring forward", "America/New_York", wall(2026, 3, 8, 2, 30), Local_Kind::Skipped,
     utc(2026, 3, 8, 6, 30), utc(2026, 3, 8, 7, 30), utc(2026, 3, 8, 7, 0)},
    {"New York, fall back", "America/New_York", wall(2026, 11, 1, 1, 30), Local_Kind::Repeated,
     utc(2026, 11, 1, 5, 30), utc(2026, 11, 1, 6, 30), utc(2026, 11, 1, 6, 0)},
    {"New York, an hour after the gap",
     "America/New_York",
     wall(2026, 3, 8, 3, 30),
     Local_Kind::Unique,
     utc(2026, 3, 8, 7, 30),
     utc(2026, 3, 8, 7, 30),
     {}},
    {"New York, the first second of the gap", "America/New_York", wall(2026, 3, 8, 2, 0),
     Local_Kind::Skipped, utc(2026, 3, 8, 6, 0), utc(2026, 3, 8, 7, 0), utc(2026, 3, 8, 7, 0)},
    {"New York, the first second after the fold",
     "America/New_York",
     wall(2026, 11, 1, 2, 0),
     Local_Kind::Unique,
     utc(2026, 11, 1, 7, 0),
     utc(2026, 11, 1, 7, 0),
     {}},
    {"London, spring forward", "Europe/London", wall(2026, 3, 29, 1, 30), Local_Kind::Skipped,
     utc(2026, 3, 29, 0, 30), utc(2026, 3, 29, 1, 30), utc(2026, 3, 29, 1, 0)},
    {"London, fall back", "Europe/London", wall(2026, 10, 25, 1, 30), Local_Kind::Repeated,
     utc(2026, 10, 25, 0, 30), utc(2026, 10, 25, 1, 30), utc(2026, 10, 25, 1, 0)},
    {"Sydney, fall back in April", "Australia/Sydney", wall(2026, 4, 5, 2, 30),
     Local_Kind::Repeated, utc(2026, 4, 4, 15, 30), utc(2026, 4, 4, 16, 30),
     utc(2026, 4, 4, 16, 0)},
    {"Sydney, spring forward in October", "Australia/Sydney", wall(2026, 10, 4, 2, 30),
     Local_Kind::Skipped, utc(2026, 10, 3, 15, 30), utc(2026, 10, 3, 16, 30),
     utc(2026, 10, 3, 16, 0)},
    {"Lord Howe, half an hour forward", "Australia/Lord_Howe", wall(2026, 10, 4, 2, 15),
     Local_Kind::Skipped, utc(2026, 10, 3, 15, 15), utc(2026, 10, 3, 15, 45),
     utc(2026, 10, 3, 15, 30)},
    {"Lord Howe, half an hour back", "Australia/Lord_Howe", wall(2026, 4, 5, 1, 45),
     Local_Kind::Repeated, utc(2026, 4, 4, 14, 45), utc(2026, 4, 4, 15, 15),
     utc(2026, 4, 4, 15, 0)},
    {"Samoa, the skipped 2011-12-30", "Pacific/Apia", wall(2011, 12, 30, 12, 0),
     Local_Kind::Skipped, utc(2011, 12, 29, 22, 0), utc(2011, 12, 30, 22, 0),
     utc(2011, 12, 30, 10, 0)},
    {"Samoa, the last minute of 2011-12-29",
     "Pacific/Apia",
     wall(2011, 12, 29, 23, 59),
     Local_Kind::Unique,
     utc(2011, 12, 30, 9, 59),
     utc(2011, 12, 30, 9, 59),
     {}},
    {"Dublin, spring forward (from a negative daylight saving)", "Europe/Dublin",
     wall(2026, 3, 29, 1, 30), Local_Kind::Skipped, utc(2026, 3, 29, 0, 30),
     utc(2026, 3, 29, 1, 30), utc(2026, 3, 29, 1, 0)},
    {"Dublin, fall back", "Europe/Dublin", wall(2026, 10, 25, 1, 30), Local_Kind::Repeated,
     utc(2026, 10, 25, 0, 30), utc(2026, 10, 25, 1, 30), utc(2026, 10, 25, 1, 0)},
    {"daylight saving all year: no gap at the turn of the year",
     "EST5EDT,0/0,J365/25",
     wall(2027, 1, 1, 0, 30),
     Local_Kind::Unique,
     utc(2027, 1, 1, 4, 30),
     utc(2027, 1, 1, 4, 30),
     {}},
    {"daylight saving all year: midsummer",
     "EST5EDT,0/0,J365/25",
     wall(2026, 7, 1, 12, 0),
     Local_Kind::Unique,
     utc(2026, 7, 1, 16, 0),
     utc(2026, 7, 1, 16, 0),
     {}},
    {"a rule string alone, spring forward", "EST5EDT,M3.2.0,M11.1.0", wall(2026, 3, 8, 2, 30),
     Local_Kind::Skipped, utc(2026, 3, 8, 6, 30), utc(2026, 3, 8, 7, 30), utc(2026, 3, 8, 7, 0)},
};

TEST(Resolve, HandCheckedGapsAndFoldsUnderEveryPolicy) {
  for (const Resolution_Case& c : RESOLUTION_CASES) {
    SCOPED_TRACE(c.what);
    const core::tz::Zone_Handle zone = load_zone(c.zone);
    // A failed ASSERT leaves the whole test, so the cases after this one do not run.
    ASSERT_TRUE(zone);
    const core::tz::Resolution r = core::tz::resolve(zone, c.local);
    EXPECT_EQ(r, (core::tz::Resolution{c.kind, c.earlier, c.later, c.transition, true}));

    // True for gaps and folds alike: Reject refuses both.
    const bool ambiguous = c.kind != Local_Kind::Unique;
    // Compatible moves a skipped reading forward by the length of the gap: 02:30 in New York
    // becomes 07:30 UTC, which reads 03:30. In a fold it takes the first of the two passes.
    const Time compatible = c.kind == Local_Kind::Skipped ? c.later : c.earlier;
    EXPECT_EQ(core::tz::to_instant(zone, c.local, Disambiguation::Compatible),
              (core::tz::Instant_Result{compatible, c.kind, true}));
    EXPECT_EQ(core::tz::to_instant(zone, c.local, Disambiguation::Earlier),
              (core::tz::Instant_Result{c.earlier, c.kind, true}));
    EXPECT_EQ(core::tz::to_instant(zone, c.local, Disambiguation::Later),
              (core::tz::Instant_Result{c.later, c.kind, true}));
    // A refusal leaves the time at zero but still reports the kind, so that a caller can tell a
    // gap from a fold.
    EXPECT_EQ(core::tz::to_instant(zone, c.local, Disambiguation::Reject),
              (core::tz::Instant_Result{ambiguous ? Time{} : c.earlier, c.kind, !ambiguous}));

    // Every candidate reads back as the wall clock asked for, except in a gap.
    if (c.kind != Local_Kind::Skipped) {
      // In a gap this could not hold: New York's candidates for 02:30 read back as 01:30 and
      // 03:30, one on each side of it.
      EXPECT_EQ(core::tz::local_time(zone, c.earlier).date_time, c.local);
      EXPECT_EQ(core::tz::local_time(zone, c.later).date_time, c.local);
    }
  }
}

TEST(Resolve, KeepsTheNanosecondsAndRefusesWhatIsNoInstant) {
  const core::tz::Zone_Handle ny = load_zone("America/New_York");
  const Date_Time with_nanos{{2026, 7, 1}, {12, 0, 0, 123456789}};
  // The search works in whole seconds, and the nanoseconds are put back on the candidate it finds.
  // At -4 h, noon in July is 16:00 UTC.
  EXPECT_EQ(core::tz::to_instant(ny, with_nanos, Disambiguation::Compatible).time._nsec,
            utc(2026, 7, 1, 16, 0)._nsec + 123456789);

  // These fail at different steps: the first two are no valid date or time, while the others are
  // valid readings whose instants do not fit in a 64-bit count of nanoseconds, which spans 1677 to
  // 2262.
  const Date_Time invalid[] = {
      {{2026, 2, 29}, {12, 0, 0, 0}},            // no such day
      {{2026, 1, 1}, {24, 0, 0, 0}},             // no such hour
      {{3000, 1, 1}, {0, 0, 0, 0}},              // after the range of Time
      {{1677, 9, 20}, {12, 0, 0, 0}},            // before it, by half a day
      {{-2000000, 1, 1}, {0, 0, 0, 0}},          // far before it
      {core::datetime::MIN_DATE, {0, 0, 0, 0}},  // the ends of the calendar
      {core::datetime::MAX_DATE, {23, 59, 59, 999999999}},
  };
  for (const Date_Time& local : invalid) {
    // Comparing with a default value checks more than `ok`: no candidate or kind from a
    // half-finished resolution may remain in the result.
    EXPECT_EQ(core::tz::resolve(ny, local), core::tz::Resolution{});
    EXPECT_EQ(core::tz::to_instant(ny, local, Disambiguation::Compatible),
              core::tz::Instant_Result{});
  }
}

TEST(LocalTime, ReadsOffsetFlagAndAbbreviation) {
  struct Case {
    const char* zone;
    // The instant asked about; `local` below is this plus `offset`. For Kathmandu 20700 s is 5 h
    // 45 min, so midnight UTC reads 05:45.
    Time at;
    int32_t offset;
    bool is_dst;
    std::string_view abbreviation;
    Date_Time local;
  };
  const Case cases[] = {
      {"America/New_York", utc(2026, 1, 15, 12, 0), -18000, false, "EST", wall(2026, 1, 15, 7, 0)},
      {"America/New_York", utc(2026, 7, 1, 12, 0), -14400, true, "EDT", wall(2026, 7, 1, 8, 0)},
      // Far beyond the file's table: the footer's rule.
      {"America/New_York", utc(2250, 7, 1, 12, 0), -14400, true, "EDT", wall(2250, 7, 1, 8, 0)},
      // Negative daylight saving: winter is the daylight time.
      {"Europe/Dublin", utc(2026, 1, 15, 12, 0), 0, true, "GMT", wall(2026, 1, 15, 12, 0)},
      {"Europe/Dublin", utc(2026, 7, 1, 12, 0), 3600, false, "IST", wall(2026, 7, 1, 13, 0)},
      {"Asia/Kathmandu", utc(2026, 1, 1, 0, 0), 20700, false, "+0545", wall(2026, 1, 1, 5, 45)},
      {"Pacific/Chatham", utc(2026, 1, 1, 0, 0), 49500, true, "+1345", wall(2026, 1, 1, 13, 45)},
      {"Etc/GMT+5", utc(2026, 1, 1, 0, 0), -18000, false, "-05", wall(2025, 12, 31, 19, 0)},
      {"America/Sao_Paulo", utc(2026, 1, 1, 0, 0), -10800, false, "-03", wall(2025, 12, 31, 21, 0)},
      {"Antarctica/Troll", utc(2026, 7, 1, 0, 0), 7200, true, "+02", wall(2026, 7, 1, 2, 0)},
  };
  for (const Case& c : cases) {
    // The cases carry no description, so the zone and the instant name the one that failed.
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.at._nsec);
    const core::tz::Zone_Handle zone = load_zone(c.zone);
    ASSERT_TRUE(zone);
    // The two look-ups are checked against the same numbers, so that they cannot come to disagree
    // on which type holds.
    EXPECT_EQ(core::tz::offset_at(zone, c.at),
              (core::tz::Offset_Info{c.offset, c.is_dst, c.abbreviation}));
    EXPECT_EQ(core::tz::local_time(zone, c.at),
              (core::tz::Local_Time{c.local, c.offset, c.is_dst, c.abbreviation}));
  }
}

TEST(LocalTime, BeforeTheFirstTransitionTheFirstTypeHolds) {
  // Amsterdam began on local mean time, +00:19:32.
  const core::tz::Zone_Handle amsterdam = load_zone("Europe/Amsterdam");
  // Before the fixture's only change, at the start of 1835, so no transition precedes it and type
  // 0 applies: 1172 s is 19 min 32 s.
  const Time early = utc(1800, 1, 1, 0, 0);
  EXPECT_EQ(core::tz::offset_at(amsterdam, early).utc_offset, 1172);
  EXPECT_EQ(core::tz::local_time(amsterdam, early).date_time,
            (Date_Time{{1800, 1, 1}, {0, 19, 32, 0}}));
}

TEST(LocalTime, TheEndsOfTimeAndTheNanoseconds) {
  const core::tz::Zone_Handle ny = load_zone("America/New_York");
  // INT64_MAX ns is 23:47:16 UTC on 11 April 2262. That is long past the fixture's last change, so
  // the four hours taken off come from the footer's daylight time.
  const auto last = core::tz::local_time(ny, Time{INT64_MAX});
  EXPECT_EQ(last.date_time, (Date_Time{{2262, 4, 11}, {19, 47, 16, 854775807}}));
  // INT64_MIN is no whole second: rounding down gives second -9223372037 and 145224192 ns, or
  // 00:12:43 UTC on 21 September 1677. Local mean time, 4:56:02 behind, puts it on the evening
  // before.
  const auto first = core::tz::local_time(ny, Time{INT64_MIN});
  EXPECT_EQ(first.date_time, (Date_Time{{1677, 9, 20}, {19, 16, 41, 145224192}}));
  EXPECT_EQ(first.abbreviation, "LMT");
  // One nanosecond before 1970 must round down to second -1 with 999999999 ns. Rounding towards
  // zero would give second 0 and a negative nanosecond.
  const auto before_epoch = core::tz::local_time(ny, Time{-1});
  EXPECT_EQ(before_epoch.date_time, (Date_Time{{1969, 12, 31}, {18, 59, 59, 999999999}}));
}

TEST(Transitions, ListsTheChangesOfAYear) {
  const core::tz::Zone_Handle ny = load_zone("America/New_York");
  // Longer than the answer, so that the count comes from the range and not from the room.
  core::tz::Transition changes[4];
  const int64_t n =
      core::tz::transitions(ny, utc(2026, 1, 1, 0, 0), utc(2027, 1, 1, 0, 0), changes);
  // ASSERT rather than EXPECT, since the next lines read two entries that are filled only if both
  // changes were found.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(changes[0], (core::tz::Transition{utc(2026, 3, 8, 7, 0), -14400, true, "EDT"}));
  EXPECT_EQ(changes[1], (core::tz::Transition{utc(2026, 11, 1, 6, 0), -18000, false, "EST"}));
  // A short output holds the first ones; the count is still the whole.
  core::tz::Transition one[1];
  EXPECT_EQ(core::tz::transitions(ny, utc(2026, 1, 1, 0, 0), utc(2027, 1, 1, 0, 0), one), 2);
  EXPECT_EQ(one[0], changes[0]);
  // The range is half open: a change at `until` is not in it, one at `from` is.
  EXPECT_EQ(core::tz::transitions(ny, changes[0].at, changes[1].at, {}), 1);
}

TEST(Zone, ManyThreadsReadOneZoneAtOnce) {
  const core::tz::Zone_Handle ny = load_zone("America/New_York");
  // Takes instants of 2000 days from 1970 on through both directions, to the wall clock and back,
  // and folds the answers into one sum, so that a single wrong look-up is likely to show.
  const auto work = [&](int64_t hour) {
    int64_t sum = 0;
    for (int64_t day = 0; day < 2000; ++day) {
      const Time t{(day * 86400 + hour * 3600) * 1000000000};
      sum += core::tz::offset_at(ny, t).utc_offset;
      const Date_Time local = core::tz::local_time(ny, t).date_time;
      sum += core::tz::to_instant(ny, local, Disambiguation::Earlier).time._nsec / 1000000000;
    }
    return sum;
  };
  std::vector<int64_t> alone(4), together(4);
  // The expected sums are worked out first, on this thread alone, before any other reads the zone.
  for (std::size_t i = 0; i < alone.size(); ++i) alone[i] = work(static_cast<int64_t>(i));
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < together.size(); ++i) {
    // `i` is captured by value because the loop changes it while the thread runs. Each thread
    // writes its own element of a vector that is no longer resized, so they need no lock.
    readers.emplace_back([&, i] { together[i] = work(static_cast<int64_t>(i)); });
  }
  // Joining comes before the comparison, which would otherwise race with the writes, and before
  // the handle that the threads use by reference is destroyed.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(together, alone);
}

// A null zone is the caller's fault: every look-up stops with a report rather than read it.
TEST(LookUpDeathTest, ANullZoneStopsWithAnAssertionReport) {
  const std::function<void()> look_ups[] = {
      [] { (void)core::tz::local_time(nullptr, Time{}); },
      [] { (void)core::tz::offset_at(nullptr, Time{}); },
      [] { (void)core::tz::resolve(nullptr, wall(2026, 1, 1, 0, 0)); },
      [] { (void)core::tz::to_instant(nullptr, wall(2026, 1, 1, 0, 0), Disambiguation::Reject); },
      [] { (void)core::tz::transitions(nullptr, Time{}, Time{}, {}); },
      [] { (void)core::tz::name(nullptr); },
  };
  for (const auto& look_up : look_ups) {
    // The look-up runs in a child process, which must die by SIGILL. The `$` requires the report
    // to be the last thing on its standard error.
    EXPECT_EXIT(look_up(), testing::KilledBySignal(SIGILL),
                "runtime assertion: core::tz: a look-up in a null zone\n$");
  }
}

// ---------------------------------------------------------------------------------------------
// The buckets against a plain search
// ---------------------------------------------------------------------------------------------

constexpr int64_t SECONDS_OF_TIME = INT64_MAX / 1000000000;  // either way from 1970

// What a zone of `z`'s data alone (no footer) must answer, found plainly: std::upper_bound over
// the transitions for an instant, every type's interval tried for a wall clock reading.
class Plain_Zone {
 public:
  // Keeps a reference, so the Tzif must outlive this object.
  explicit Plain_Zone(const Tzif& z) : z_(z) {}

  int32_t offset_at(int64_t second) const {
    // upper_bound passes over a transition equal to `second`, so a change counts from its own
    // second on; the distance is the number of transitions so far.
    const auto after = std::upper_bound(z_.times.begin(), z_.times.end(), second);
    return offset_of(static_cast<std::size_t>(after - z_.times.begin()));
  }

  // The instants that read `local`, ascending; and for a reading in a gap, the gap's transition.
  core::tz::Resolution resolve(int64_t local) const {
    std::vector<int64_t> readers;
    // One interval more than there are transitions: the first has no start and the last no end.
    for (std::size_t i = 0; i <= z_.times.size(); ++i) {  // interval i: after transition i - 1
      // The only instant that could read `local` under this interval's offset. It counts only if
      // it falls inside the interval, whose start is included and whose end is not.
      const int64_t t = local - offset_of(i);
      const bool from = i == 0 || t >= z_.times[i - 1];
      const bool until = i == z_.times.size() || t < z_.times[i];
      if (from && until) readers.push_back(t);
    }
    std::sort(readers.begin(), readers.end());
    core::tz::Resolution r{};
    r.ok = true;
    if (readers.size() == 1) {
      r = {Local_Kind::Unique, at(readers[0]), at(readers[0]), {}, true};
    } else if (readers.size() == 2) {
      // The change lies after the first reader and at or before the second, so this search cannot
      // run off the end.
      const auto change = std::upper_bound(z_.times.begin(), z_.times.end(), readers[0]);
      r = {Local_Kind::Repeated, at(readers[0]), at(readers[1]), at(*change), true};
    } else {
      for (std::size_t i = 0; i < z_.times.size(); ++i) {
        // The old offset puts `local` at or past the change and the new one before it. For a
        // change at T from -3600 to 5400, these are the readings from T - 3600 up to but not
        // including T + 5400.
        if (local - offset_of(i) >= z_.times[i] && local - offset_of(i + 1) < z_.times[i]) {
          r = {Local_Kind::Skipped, at(local - offset_of(i + 1)), at(local - offset_of(i)),
               at(z_.times[i]), true};
        }
      }
    }
    return r;
  }

 private:
  static Time at(int64_t second) { return {second * 1000000000}; }
  // The offset after `count` transitions.
  int32_t offset_of(std::size_t count) const {
    // Before the first transition type 0 holds, the same convention as the look-ups follow.
    return z_.types[count == 0 ? 0 : z_.indices[count - 1]].offset;
  }
  const Tzif& z_;
};

// Transitions at bucket edges, a second either side of them, and where their local starts meet
// the edges; `below` more far below the origin. Offsets of -1 h and +1.5 h, so that each
// transition makes a gap or a fold of 2.5 h.
Tzif bucket_zone(int64_t origin, std::vector<int64_t> below) {
  // `below` must be ascending and end before the first edge used, three buckets past the origin,
  // as the new transitions are appended without sorting.
  Tzif z;
  z.types = {{-3600, 0, 0}, {5400, 1, 4}};
  // An empty rule: the transitions are then all there is, which is all that Plain_Zone can answer
  // for.
  z.footer = "\n\n";
  z.times = std::move(below);
  // The deltas of -5400 and 3600 cancel the offset that starts there when `below` holds one
  // transition: a change 5400 s before an edge to +5400 begins, in local time, exactly on the
  // edge. Those of -5401 and 3601 miss it by a second.
  constexpr int64_t EDGE_DELTAS[] = {0, -1, 1, -5400, 3600, -5401, 3601, 0, 1, -1};
  const int64_t bucket = int64_t{1} << core::tz::detail::BUCKET_SHIFT;
  for (std::size_t k = 0; k < std::size(EDGE_DELTAS); ++k) {
    // The edges used are 3, 6, and so on up to 30 buckets from the origin, which leaves buckets
    // without a transition between them.
    z.times.push_back(origin + static_cast<int64_t>(k + 1) * 3 * bucket + EDGE_DELTAS[k]);
  }
  z.indices.clear();
  // Type 0 holds at first, so the first transition goes to type 1 and they alternate from there;
  // two equal types in a row would make a change with neither gap nor fold.
  for (std::size_t i = 0; i < z.times.size(); ++i) z.indices.push_back(i % 2 == 0 ? 1 : 0);
  return z;
}

TEST(Buckets, AgreeWithAPlainSearch) {
  using core::tz::detail::INDEXED_LIMIT;
  const int64_t bucket = int64_t{1} << core::tz::detail::BUCKET_SHIFT;
  const struct {
    const char* what;
    Tzif zone;
    // Where the buckets are expected to begin; the probes at bucket edges are counted from here.
    int64_t origin;
  } cases[] = {
      {"the origin at the first transition", bucket_zone(1000000000, {1000000000}), 1000000000},
      {"a transition far below the origin, which starts at the first instant indexed",
       bucket_zone(-INDEXED_LIMIT, {-(int64_t{1} << 59)}), -INDEXED_LIMIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const core::tz::Zone_Handle zone{core::tz::load_from_bytes(c.zone.bytes(), "Buckets").zone};
    ASSERT_TRUE(zone);
    const Plain_Zone plain{c.zone};
    std::vector<int64_t> probes;
    // From one bucket before the origin to 39 after it, past the last transition near bucket 30,
    // so that seconds on both sides of the indexed range are asked about too.
    for (int64_t k = -1; k < 40; ++k) probes.push_back(c.origin + k * bucket);
    for (const int64_t t : c.zone.times) {
      // Each second is probed both as an instant and as a local reading; adding either offset to a
      // transition gives the two ends of its gap or fold.
      for (const int64_t offset : {0, -3600, 5400}) probes.push_back(t + offset);
    }
    for (const int64_t probe : probes) {
      for (int64_t second = probe - 2; second <= probe + 2; ++second) {
        // Keeps the product with 10^9 below within 64 bits. It also drops the probes around the
        // transition at -2^59, which no Time can reach; that one shows only through the type it
        // leaves in force.
        if (second < -SECONDS_OF_TIME || second > SECONDS_OF_TIME) continue;
        SCOPED_TRACE(second);
        EXPECT_EQ(core::tz::offset_at(zone, {second * 1000000000}).utc_offset,
                  plain.offset_at(second));
        // The same number now serves as a wall clock reading: with offset 0 it is merely written
        // out as a date and time, which resolve must turn back into this local second.
        const Date_Time local = core::time::unix_seconds_to_date_time(second, 0);
        EXPECT_EQ(core::tz::resolve(zone, local), plain.resolve(second));
      }
    }
  }
}

}  // namespace
