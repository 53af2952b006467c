// Look-ups: wall clock readings of instants, and the instants of wall clock readings in gaps and
// folds under each policy, checked by hand.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/time/tz/tz.hpp"

namespace {

using core::datetime::Date_Time;
using core::time::Time;
using core::tz::Disambiguation;
using core::tz::Local_Kind;

Time utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  const auto [t, ok] = core::time::components_to_time(year, month, day, hour, minute, 0, 0);
  EXPECT_TRUE(ok);
  return t;
}

Date_Time wall(int64_t year, int8_t month, int8_t day, int8_t hour, int8_t minute) {
  return {{year, month, day}, {hour, minute, 0, 0}};
}

// A zone loaded for a test and destroyed after it.
struct Loaded {
  explicit Loaded(std::string_view name) : zone(core::tz::load(name).zone) {
    EXPECT_NE(zone, nullptr) << name;
  }
  explicit Loaded(const core::tz::Zone* z) : zone(z) {}
  ~Loaded() { core::tz::destroy(zone); }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  const core::tz::Zone* zone;
};

struct Resolution_Case {
  const char* what;
  const char* zone;  // a zone name, or a rule string when it holds a comma
  Date_Time local;
  Local_Kind kind;
  Time earlier;     // the earlier candidate (the only one when unique)
  Time later;       // the later candidate
  Time transition;  // the change behind a gap or fold
};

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

const core::tz::Zone* load_case_zone(std::string_view zone) {
  if (zone.find(',') != std::string_view::npos) return core::tz::load_rule(zone).zone;
  return core::tz::load(zone).zone;
}

TEST(Resolve, HandCheckedGapsAndFoldsUnderEveryPolicy) {
  for (const Resolution_Case& c : RESOLUTION_CASES) {
    SCOPED_TRACE(c.what);
    Loaded loaded{load_case_zone(c.zone)};
    ASSERT_NE(loaded.zone, nullptr);
    const core::tz::Resolution r = core::tz::resolve(loaded.zone, c.local);
    EXPECT_EQ(r, (core::tz::Resolution{c.kind, c.earlier, c.later, c.transition, true}));

    const bool ambiguous = c.kind != Local_Kind::Unique;
    const Time compatible = c.kind == Local_Kind::Skipped ? c.later : c.earlier;
    EXPECT_EQ(core::tz::to_instant(loaded.zone, c.local, Disambiguation::Compatible),
              (core::tz::Instant_Result{compatible, c.kind, true}));
    EXPECT_EQ(core::tz::to_instant(loaded.zone, c.local, Disambiguation::Earlier),
              (core::tz::Instant_Result{c.earlier, c.kind, true}));
    EXPECT_EQ(core::tz::to_instant(loaded.zone, c.local, Disambiguation::Later),
              (core::tz::Instant_Result{c.later, c.kind, true}));
    EXPECT_EQ(core::tz::to_instant(loaded.zone, c.local, Disambiguation::Reject),
              (core::tz::Instant_Result{ambiguous ? Time{} : c.earlier, c.kind, !ambiguous}));

    // Every candidate reads back as the wall clock asked for, except in a gap.
    if (c.kind != Local_Kind::Skipped) {
      EXPECT_EQ(core::tz::local_time(loaded.zone, c.earlier).date_time, c.local);
      EXPECT_EQ(core::tz::local_time(loaded.zone, c.later).date_time, c.local);
    }
  }
}

TEST(Resolve, KeepsTheNanosecondsAndRefusesWhatIsNoInstant) {
  Loaded ny{"America/New_York"};
  const Date_Time with_nanos{{2026, 7, 1}, {12, 0, 0, 123456789}};
  EXPECT_EQ(core::tz::to_instant(ny.zone, with_nanos, Disambiguation::Compatible).time._nsec,
            utc(2026, 7, 1, 16, 0)._nsec + 123456789);

  const Date_Time invalid[] = {
      {{2026, 2, 29}, {12, 0, 0, 0}},    // no such day
      {{2026, 1, 1}, {24, 0, 0, 0}},     // no such hour
      {{3000, 1, 1}, {0, 0, 0, 0}},      // after the range of Time
      {{1677, 9, 20}, {12, 0, 0, 0}},    // before it, by half a day
      {{-2000000, 1, 1}, {0, 0, 0, 0}},  // far before it
  };
  for (const Date_Time& local : invalid) {
    EXPECT_EQ(core::tz::resolve(ny.zone, local), core::tz::Resolution{});
    EXPECT_EQ(core::tz::to_instant(ny.zone, local, Disambiguation::Compatible),
              core::tz::Instant_Result{});
  }
}

TEST(LocalTime, ReadsOffsetFlagAndAbbreviation) {
  struct Case {
    const char* zone;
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
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.at._nsec);
    Loaded loaded{c.zone};
    ASSERT_NE(loaded.zone, nullptr);
    EXPECT_EQ(core::tz::offset_at(loaded.zone, c.at),
              (core::tz::Offset_Info{c.offset, c.is_dst, c.abbreviation}));
    EXPECT_EQ(core::tz::local_time(loaded.zone, c.at),
              (core::tz::Local_Time{c.local, c.offset, c.is_dst, c.abbreviation}));
  }
}

TEST(LocalTime, BeforeTheFirstTransitionTheFirstTypeHolds) {
  // Amsterdam began on local mean time, +00:19:32.
  Loaded amsterdam{"Europe/Amsterdam"};
  const Time early = utc(1800, 1, 1, 0, 0);
  EXPECT_EQ(core::tz::offset_at(amsterdam.zone, early).utc_offset, 1172);
  EXPECT_EQ(core::tz::local_time(amsterdam.zone, early).date_time,
            (Date_Time{{1800, 1, 1}, {0, 19, 32, 0}}));
}

TEST(LocalTime, TheEndsOfTimeAndTheNanoseconds) {
  Loaded ny{"America/New_York"};
  const auto last = core::tz::local_time(ny.zone, Time{INT64_MAX});
  EXPECT_EQ(last.date_time, (Date_Time{{2262, 4, 11}, {19, 47, 16, 854775807}}));
  const auto first = core::tz::local_time(ny.zone, Time{INT64_MIN});
  EXPECT_EQ(first.date_time, (Date_Time{{1677, 9, 20}, {19, 16, 41, 145224192}}));
  EXPECT_EQ(first.abbreviation, "LMT");
  const auto before_epoch = core::tz::local_time(ny.zone, Time{-1});
  EXPECT_EQ(before_epoch.date_time, (Date_Time{{1969, 12, 31}, {18, 59, 59, 999999999}}));
}

TEST(Transitions, ListsTheChangesOfAYear) {
  Loaded ny{"America/New_York"};
  core::tz::Transition changes[4];
  const int64_t n =
      core::tz::transitions(ny.zone, utc(2026, 1, 1, 0, 0), utc(2027, 1, 1, 0, 0), changes);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(changes[0], (core::tz::Transition{utc(2026, 3, 8, 7, 0), -14400, true, "EDT"}));
  EXPECT_EQ(changes[1], (core::tz::Transition{utc(2026, 11, 1, 6, 0), -18000, false, "EST"}));
  // A short output holds the first ones; the count is still the whole.
  core::tz::Transition one[1];
  EXPECT_EQ(core::tz::transitions(ny.zone, utc(2026, 1, 1, 0, 0), utc(2027, 1, 1, 0, 0), one), 2);
  EXPECT_EQ(one[0], changes[0]);
  // The range is half open: a change at `until` is not in it, one at `from` is.
  EXPECT_EQ(core::tz::transitions(ny.zone, changes[0].at, changes[1].at, {}), 1);
}

TEST(Zone, ManyThreadsReadOneZoneAtOnce) {
  Loaded ny{"America/New_York"};
  const auto work = [&](int64_t hour) {
    int64_t sum = 0;
    for (int64_t day = 0; day < 2000; ++day) {
      const Time t{(day * 86400 + hour * 3600) * 1000000000};
      sum += core::tz::offset_at(ny.zone, t).utc_offset;
      const Date_Time local = core::tz::local_time(ny.zone, t).date_time;
      sum += core::tz::to_instant(ny.zone, local, Disambiguation::Earlier).time._nsec / 1000000000;
    }
    return sum;
  };
  std::vector<int64_t> alone(4), together(4);
  for (std::size_t i = 0; i < alone.size(); ++i) alone[i] = work(static_cast<int64_t>(i));
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < together.size(); ++i) {
    readers.emplace_back([&, i] { together[i] = work(static_cast<int64_t>(i)); });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(together, alone);
}

}  // namespace
