// POSIX TZ rule strings on their own: the grammar, each date form, rule times, and zones made of
// a rule alone.
#include <gtest/gtest.h>

#include "core/time/tz/tz.hpp"

namespace {

using core::time::Time;
using core::tz::Rule;
using core::tz::Rule_Date;
using Kind = core::tz::Rule_Date::Kind;

constexpr int64_t NANOS_PER_SECOND = 1000000000;

// Seconds since 1970 of a UTC reading.
int64_t utc_second(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  const auto [t, ok] = core::time::components_to_time(year, month, day, hour, minute, 0, 0);
  EXPECT_TRUE(ok);
  return t._nsec / NANOS_PER_SECOND;
}

constexpr Rule_Date month_week_day(int8_t month, int8_t week, int8_t weekday, int32_t time) {
  return {Kind::Month_Week_Day, 0, month, week, weekday, time};
}

TEST(ParseRule, ReadsEveryPart) {
  struct Case {
    const char* text;
    Rule rule;
  };
  const Case cases[] = {
      {"UTC0", {"UTC", "", 0, 0, false, {}, {}}},
      {"JST-9", {"JST", "", 32400, 0, false, {}, {}}},
      {"EST5EDT,M3.2.0,M11.1.0",
       {"EST", "EDT", -18000, -14400, true, month_week_day(3, 2, 0, 7200),
        month_week_day(11, 1, 0, 7200)}},
      // No dates: the United States' rules.
      {"EST5EDT",
       {"EST", "EDT", -18000, -14400, true, month_week_day(3, 2, 0, 7200),
        month_week_day(11, 1, 0, 7200)}},
      // Quoted names with signs and digits; a signed offset with minutes.
      {"<+0330>-3:30", {"+0330", "", 12600, 0, false, {}, {}}},
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
       {"-03", "-02", -10800, -7200, true, month_week_day(3, 5, 0, -7200),
        month_week_day(10, 5, 0, -3600)}},
      // An explicit daylight offset with seconds, times with minutes and seconds.
      {"AAA+1:02:03BBB-0:30,J60/1:30:15,300/+25",
       {"AAA",
        "BBB",
        -3723,
        1800,
        true,
        {Kind::Julian, 60, 0, 0, 0, 5415},
        {Kind::Zero_Based, 300, 0, 0, 0, 90000}}},
      // All-year daylight saving, with the extended hours of version 3.
      {"EST5EDT,0/0,J365/25",
       {"EST",
        "EDT",
        -18000,
        -14400,
        true,
        {Kind::Zero_Based, 0, 0, 0, 0, 0},
        {Kind::Julian, 365, 0, 0, 0, 90000}}},
      {"XXX0YYY,M1.1.0/-167,M12.5.6/167",
       {"XXX", "YYY", 0, 3600, true, month_week_day(1, 1, 0, -601200),
        month_week_day(12, 5, 6, 601200)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [rule, ok] = core::tz::parse_rule(c.text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(rule, c.rule);
  }
}

TEST(ParseRule, RefusesWhatIsNoRule) {
  const char* const bad[] = {
      "",                            // nothing
      "ES5",                         // a name of two letters
      "EST",                         // no offset
      "EST25",                       // an offset past 24 hours
      "EST5:60",                     // minutes past 59
      "<EST5",                       // an unclosed quote
      "<E/T>5",                      // a character a quoted name cannot hold
      "EST5EDT,M3.2.0",              // one date
      "EST5EDT,M13.2.0,M11.1.0",     // month 13
      "EST5EDT,M3.6.0,M11.1.0",      // week 6
      "EST5EDT,M3.2.7,M11.1.0",      // weekday 7
      "EST5EDT,J0,J365",             // Julian day 0
      "EST5EDT,366,J365",            // zero-based day 366
      "EST5EDT,M3.2.0/168,M11.1.0",  // a rule time past 167 hours
      "EST5EDT,M3.2.0,M11.1.0x",     // trailing bytes
      "EST5 EDT",                    // a blank
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(core::tz::parse_rule(text).ok);
    EXPECT_EQ(core::tz::parse_rule(text).rule, Rule{});
    EXPECT_EQ(core::tz::load_rule(text).error, core::tz::Load_Error::Malformed);
  }
}

TEST(RuleTransitions, EachDateFormAndTime) {
  struct Case {
    const char* text;
    int64_t year;
    int64_t start;
    int64_t end;
  };
  const Case cases[] = {
      // Default times, 02:00 local: 07:00 and 06:00 UTC.
      {"EST5EDT,M3.2.0,M11.1.0", 2026, utc_second(2026, 3, 8, 7, 0), utc_second(2026, 11, 1, 6, 0)},
      // Week 5 is the last week: March 2026's last Sunday is the 29th, its fourth.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, utc_second(2026, 3, 29, 1, 0),
       utc_second(2026, 10, 25, 1, 0)},
      // Week 5 where the month has five: March 2024 ends on Sunday the 31st.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2024, utc_second(2024, 3, 31, 1, 0),
       utc_second(2024, 10, 27, 1, 0)},
      // Negative times reach into the day before.
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", 2026, utc_second(2026, 3, 29, 1, 0),
       utc_second(2026, 10, 25, 1, 0)},
      // Jn never counts February 29; n does.
      {"AAA0BBB,J60/0,J365/0", 2024, utc_second(2024, 3, 1, 0, 0), utc_second(2024, 12, 30, 23, 0)},
      {"AAA0BBB,59/0,365/0", 2024, utc_second(2024, 2, 29, 0, 0), utc_second(2024, 12, 30, 23, 0)},
      {"AAA0BBB,59/0,364/0", 2023, utc_second(2023, 3, 1, 0, 0), utc_second(2023, 12, 30, 23, 0)},
      // More than 24 hours: the end falls in the next year, where the next start is.
      {"EST5EDT,0/0,J365/25", 2026, utc_second(2026, 1, 1, 5, 0), utc_second(2027, 1, 1, 5, 0)},
      // Southern hemisphere: the end comes first in the year.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2026, utc_second(2026, 10, 3, 16, 0),
       utc_second(2026, 4, 4, 16, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.year);
    const auto [rule, ok] = core::tz::parse_rule(c.text);
    ASSERT_TRUE(ok);
    EXPECT_EQ(core::tz::rule_transitions(rule, c.year),
              (core::tz::Rule_Year{c.start, c.end, true}));
  }
}

// Far years are exact as long as their instants fit 64-bit seconds, which end in
// 292277026596-12-04 and begin in -292277022657-01-27; beyond, a year is refused. Exact: the
// Gregorian calendar repeats its weekdays every 400 years of 146097 days, so a rule's changes
// move by exactly that much.
TEST(RuleTransitions, FarYearsAreExactOrRefused) {
  const auto [rule, ok] = core::tz::parse_rule("EST5EDT,M3.2.0,M11.1.0");
  ASSERT_TRUE(ok);
  constexpr int64_t CYCLE_SECONDS = int64_t{146097} * 86400;
  const core::tz::Rule_Year base = core::tz::rule_transitions(rule, 2026);
  for (const int64_t year : {int64_t{292277026596}, int64_t{-292277022657}, int64_t{100002026}}) {
    SCOPED_TRACE(year);
    const int64_t cycles = (year - 2026) / 400;
    const int64_t cycle_year = 2026 + cycles * 400;
    const core::tz::Rule_Year far = core::tz::rule_transitions(rule, cycle_year);
    ASSERT_TRUE(far.ok);
    EXPECT_EQ(far.start, base.start + cycles * CYCLE_SECONDS);
    EXPECT_EQ(far.end, base.end + cycles * CYCLE_SECONDS);
    EXPECT_TRUE(core::tz::rule_transitions(rule, year).ok);
  }
  for (const int64_t year :
       {int64_t{292277026597}, int64_t{-292277022658}, int64_t{1000000000000}, INT64_MAX, INT64_MIN,
        core::datetime::MAX_DATE.year, core::datetime::MIN_DATE.year}) {
    SCOPED_TRACE(year);
    EXPECT_EQ(core::tz::rule_transitions(rule, year), core::tz::Rule_Year{});
  }
}

struct Rule_Zone_Case {
  const char* text;
  Time at;
  int32_t offset;
  bool is_dst;
  std::string_view abbreviation;
};

Time utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  return {utc_second(year, month, day, hour, minute) * NANOS_PER_SECOND};
}

TEST(LoadRule, AZoneOfARuleAloneHoldsForEveryInstant) {
  const Rule_Zone_Case cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 6, 59), -18000, false, "EST"},
      {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 7, 0), -14400, true, "EDT"},
      // Before 1970 the rule holds as well.
      {"EST5EDT,M3.2.0,M11.1.0", utc(1700, 7, 1, 0, 0), -14400, true, "EDT"},
      {"EST5EDT,M3.2.0,M11.1.0", utc(2262, 1, 1, 0, 0), -18000, false, "EST"},
      // All-year daylight saving is continuous, through the turns of the years as well.
      {"EST5EDT,0/0,J365/25", utc(2027, 1, 1, 4, 30), -14400, true, "EDT"},
      {"EST5EDT,0/0,J365/25", utc(2027, 1, 1, 5, 30), -14400, true, "EDT"},
      {"EST5EDT,0/0,J365/25", utc(1677, 12, 1, 0, 0), -14400, true, "EDT"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 1, 1, 0, 0), 39600, true, "AEDT"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 7, 1, 0, 0), 36000, false, "AEST"},
      {"<+0330>-3:30", utc(2026, 7, 1, 0, 0), 12600, false, "+0330"},
  };
  for (const Rule_Zone_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " at " << c.at._nsec);
    const auto [zone, error, reason] = core::tz::load_rule(c.text);
    ASSERT_EQ(error, core::tz::Load_Error::None);
    EXPECT_EQ(core::tz::offset_at(zone, c.at),
              (core::tz::Offset_Info{c.offset, c.is_dst, c.abbreviation}));
    EXPECT_EQ(core::tz::name(zone), c.text);
    core::tz::destroy(zone);
  }
}

TEST(LoadRule, AllYearDaylightSavingHasNoTransitionsBetweenItsYears) {
  const auto [zone, error, reason] = core::tz::load_rule("EST5EDT,0/0,J365/25");
  ASSERT_EQ(error, core::tz::Load_Error::None);
  // Into daylight time before the first instant of Time, and none within it.
  EXPECT_EQ(core::tz::transitions(zone, Time{INT64_MIN}, Time{INT64_MAX}, {}), 0);
  core::tz::destroy(zone);
}

}  // namespace
