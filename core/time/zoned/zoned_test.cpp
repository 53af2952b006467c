/*
 * Checks zone-aware time arithmetic against two sets of expected values: rows from
 * temporal_tables.hpp, and dates in a few zones worked out by hand as UTC instants. The tests
 * resolve wall clocks, add and subtract spans, measure days, find transitions and format text.
 * Comparing instants rather than clock readings tells apart the two passes through a repeated
 * hour. The table tests put the zone and row index in a trace, so a failure points at its row.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "core/time/zoned/temporal_tables.hpp"
#include "core/time/zoned/zoned.hpp"

namespace {

using core::civil::Span;
using core::time::Time;
using core::zoned::Disambiguation;
using core::zoned::Error;
using core::zoned::Zoned;
using namespace core::zoned::testing;

constexpr int64_t HOUR = 3'600'000'000'000;

// Keeps only the time from the conversion result, so a failed conversion is not reported here and
// callers must pass valid fields.
Time utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  return core::time::components_to_time(year, month, day, hour, minute, 0, 0).time;
}

class Zoned_Test : public Zones {};

TEST_F(Zoned_Test, WallClockResolvesAsTemporal) {
  for (const Wall_Clock_Row& row : WALL_CLOCK_ROWS) {
    SCOPED_TRACE(testing::Message() << ZONES[row.zone] << " row " << (&row - WALL_CLOCK_ROWS));
    const auto [value, error] = core::zoned::from_wall_clock(zone(row.zone), row.wall, row.policy);
    EXPECT_EQ(error == Error::None, row.ok);
    if (row.ok) {
      EXPECT_EQ(value.instant, Time{row.expected});
      // Only the date is read back: a time inside a gap is moved, for example from 02:30 to 03:30,
      // while its date must stay the same.
      EXPECT_EQ(core::zoned::local_time(value).date_time.date, row.wall.date);
    }
  }
}

TEST_F(Zoned_Test, GapsAndFoldsUnderEachDisambiguation) {
  // New York jumps from 02:00 to 03:00 at 07:00Z. With the old offset, 02:30-05:00 is 07:30Z,
  // which shows as 03:30; with the new one, 02:30-04:00 is 06:30Z, which shows as 01:30.
  const core::datetime::Date_Time gap{{2024, 3, 10}, {2, 30, 0, 0}};
  // Clocks fall back at 06:00Z, so 01:30 happens twice, at 05:30Z and again at 06:30Z.
  const core::datetime::Date_Time fold{{2024, 11, 3}, {1, 30, 0, 0}};
  const struct {
    core::datetime::Date_Time wall;
    Disambiguation policy;
    Time expected;
    Error error;
  } cases[] = {
      {gap, Disambiguation::Compatible, utc(2024, 3, 10, 7, 30), Error::None},  // 03:30-04:00
      {gap, Disambiguation::Earlier, utc(2024, 3, 10, 6, 30), Error::None},     // 01:30-05:00
      {gap, Disambiguation::Reject, {}, Error::Skipped_Time},
      {fold, Disambiguation::Compatible, utc(2024, 11, 3, 5, 30), Error::None},  // -04:00
      {fold, Disambiguation::Later, utc(2024, 11, 3, 6, 30), Error::None},       // -05:00
      {fold, Disambiguation::Reject, {}, Error::Repeated_Time},
      {{{2024, 2, 30}, {12, 0, 0, 0}}, Disambiguation::Compatible, {}, Error::Invalid_Date_Time},
      {{{2024, 2, 1}, {24, 0, 0, 0}}, Disambiguation::Compatible, {}, Error::Invalid_Date_Time},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    const auto [value, error] = core::zoned::from_wall_clock(new_york(), c.wall, c.policy);
    EXPECT_EQ(error, c.error);
    // Refused cases expect a default Time, so an error must not come with a half-computed instant.
    EXPECT_EQ(value.instant, c.expected);
  }
}

TEST_F(Zoned_Test, AddsAsTemporal) {
  for (const Add_Row& row : ADD_ROWS) {
    SCOPED_TRACE(testing::Message() << ZONES[row.zone] << " row " << (&row - ADD_ROWS));
    const Zoned start{Time{row.start}, zone(row.zone)};
    const auto [end, error] =
        row.subtract ? core::zoned::subtract(start, row.span) : core::zoned::add(start, row.span);
    EXPECT_EQ(error, Error::None);
    EXPECT_EQ(end.instant, Time{row.expected});
  }
}

// A day across the spring-forward night keeps the wall clock; 24 hours do not.
TEST_F(Zoned_Test, DayAndTwentyFourHoursDifferAcrossAChange) {
  // 17:00Z is 12:00-05:00. One calendar day later noon is 12:00-04:00, or 16:00Z, only 23 hours
  // on; 24 elapsed hours reach 17:00Z, which is 13:00.
  const Zoned noon{utc(2024, 3, 9, 17, 0), new_york()};
  EXPECT_EQ(core::zoned::add(noon, {.days = 1}).zoned.instant, utc(2024, 3, 10, 16, 0));
  EXPECT_EQ(core::zoned::add(noon, {.hours = 24}).zoned.instant, utc(2024, 3, 10, 17, 0));
  const Zoned half_past_two{utc(2024, 3, 9, 7, 30), new_york()};
  EXPECT_EQ(core::zoned::add(half_past_two, {.days = 1}).zoned.instant,
            utc(2024, 3, 10, 7, 30));  // 03:30-04:00, the gap resolved forward
  const Zoned before_fold{utc(2024, 11, 2, 5, 30), new_york()};
  EXPECT_EQ(core::zoned::add(before_fold, {.days = 1}).zoned.instant,
            utc(2024, 11, 3, 5, 30));  // 01:30-04:00, the earlier of the fold
  // This is 00:30-04:00. Hours count elapsed time, so two of them cross the 06:00Z change and the
  // clock ends just one hour further on.
  const Zoned half_past_midnight{utc(2024, 11, 3, 4, 30), new_york()};
  EXPECT_EQ(core::zoned::add(half_past_midnight, {.hours = 2}).zoned.instant,
            utc(2024, 11, 3, 6, 30));  // 01:30-05:00
}

TEST_F(Zoned_Test, AddRefusesWhatItCannotDo) {
  // Noon on 31 January in New York, so one month later would be 31 February, which Reject refuses
  // instead of moving to the 29th.
  const Zoned end_of_january{utc(2024, 1, 31, 17, 0), new_york()};
  EXPECT_EQ(core::zoned::add(end_of_january, {.months = 1}, core::civil::Overflow::Reject),
            (core::zoned::Zoned_Result{{}, Error::Nonexistent_Date}));
  EXPECT_EQ(core::zoned::add(end_of_january, {.days = 1, .hours = -1}).error, Error::Invalid_Span);
  // INT64_MIN has no positive counterpart in 64 bits, so it cannot be negated for the subtraction.
  EXPECT_EQ(core::zoned::subtract(end_of_january, {.days = INT64_MIN}).error, Error::Invalid_Span);
  // Signed 64-bit nanoseconds counted from 1970 end in 2262, well before 2324.
  EXPECT_EQ(core::zoned::add(end_of_january, {.years = 300}).error, Error::Out_Of_Range);
  // 2,635,200 hours are about 9.49e18 ns, above the int64 limit of about 9.22e18, so the span
  // alone is already too long.
  EXPECT_EQ(core::zoned::add(end_of_january, {.hours = 300 * 24 * 366}).error, Error::Out_Of_Range);
}

TEST_F(Zoned_Test, DaysStartAndLastAsTemporal) {
  for (const Day_Row& row : DAY_ROWS) {
    SCOPED_TRACE(testing::Message() << ZONES[row.zone] << " row " << (&row - DAY_ROWS));
    const auto [start, error] = core::zoned::start_of_day(zone(row.zone), row.date);
    EXPECT_EQ(error, Error::None);
    EXPECT_EQ(start.instant, Time{row.start});
    EXPECT_EQ(core::zoned::day_length(zone(row.zone), row.date),
              (core::zoned::Day_Length_Result{core::time::Duration{row.length}, Error::None}));
  }
}

TEST_F(Zoned_Test, DaysOfTheChanges) {
  // Lord Howe shifts its clocks by 30 minutes, hence 23.5 hours; the London row is an ordinary day
  // without a change.
  const struct {
    const core::tz::Zone* zone;
    core::datetime::Date date;
    int64_t length;
  } cases[] = {
      {new_york(), {2024, 3, 10}, 23 * HOUR},
      {new_york(), {2024, 11, 3}, 25 * HOUR},
      {lord_howe(), {2024, 10, 6}, 23 * HOUR + HOUR / 2},
      {london(), {2024, 7, 1}, 24 * HOUR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // Noon lies clear of these night-time changes, so it exists exactly once and the conversion
    // cannot be ambiguous. This day_length overload takes the day from the instant and its zone.
    const Zoned noon = core::zoned::from_wall_clock(c.zone, {c.date, {12, 0, 0, 0}}).zoned;
    EXPECT_EQ(core::zoned::day_length(noon).length, core::time::Duration{c.length});
  }
  // The skipped day lasts nothing and starts where the next one does: 2011-12-31T00:00+14:00.
  EXPECT_EQ(core::zoned::day_length(apia(), {2011, 12, 30}).length, core::time::Duration{0});
  EXPECT_EQ(core::zoned::start_of_day(apia(), {2011, 12, 30}).zoned.instant,
            utc(2011, 12, 30, 10, 0));
  // 30 February is missing from the calendar itself, unlike 30 December, a valid date that Apia
  // skipped.
  EXPECT_EQ(core::zoned::start_of_day(apia(), {2011, 2, 30}).error, Error::Invalid_Date_Time);
}

TEST_F(Zoned_Test, TransitionsAsTemporal) {
  for (const Transition_Row& row : TRANSITION_ROWS) {
    SCOPED_TRACE(testing::Message() << ZONES[row.zone] << " row " << (&row - TRANSITION_ROWS));
    const Zoned from{Time{row.from}, zone(row.zone)};
    const auto next = core::zoned::next_transition(from);
    EXPECT_EQ(next.found, row.has_next);
    // Compared even when nothing was found, so such a row must hold the values the library leaves
    // in an empty result.
    EXPECT_EQ(next.transition.at, Time{row.next});
    EXPECT_EQ(next.transition.utc_offset, row.next_offset);
    const auto previous = core::zoned::previous_transition(from);
    EXPECT_EQ(previous.found, row.has_previous);
    EXPECT_EQ(previous.transition.at, Time{row.previous});
    EXPECT_EQ(previous.transition.utc_offset, row.previous_offset);
  }
}

TEST_F(Zoned_Test, TransitionsAroundTheNewYear) {
  const Zoned new_year{utc(2024, 1, 1, 5, 0), new_york()};
  // The clocks jump at 02:00-05:00, which is 07:00Z; the November change, at 02:00-04:00, falls at
  // 06:00Z.
  EXPECT_EQ(core::zoned::next_transition(new_year).transition.at, utc(2024, 3, 10, 7, 0));
  EXPECT_EQ(core::zoned::previous_transition(new_year).transition.at, utc(2023, 11, 5, 6, 0));
  // Strictly after and before: a transition's own instant finds its neighbours.
  const Zoned at_change{utc(2024, 3, 10, 7, 0), new_york()};
  EXPECT_EQ(core::zoned::next_transition(at_change).transition.at, utc(2024, 11, 3, 6, 0));
  EXPECT_EQ(core::zoned::previous_transition(at_change).transition.at, utc(2023, 11, 5, 6, 0));
  const core::tz::Zone_Handle zone_utc{core::tz::load_utc().zone};
  ASSERT_TRUE(zone_utc);
  // UTC never changes its offset, so the search must come back empty in both directions.
  EXPECT_FALSE(core::zoned::next_transition({new_year.instant, zone_utc}).found);
  EXPECT_FALSE(core::zoned::previous_transition({new_year.instant, zone_utc}).found);
}

TEST_F(Zoned_Test, WritesAPatternWithTheZonesAbbreviation) {
  char text[64];
  const Zoned noon{utc(2024, 3, 10, 16, 0), new_york()};
  const auto written = core::zoned::write_pattern(text, "%Y-%m-%d %H:%M %Z %z", noon);
  ASSERT_EQ(written.error, Error::None);
  EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(written.length)),
            "2024-03-10 12:00 EDT -0400");
  const Zoned winter{utc(2024, 1, 10, 16, 0), london()};
  const auto gmt = core::zoned::write_pattern(text, "%H:%M %Z", winter);
  EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(gmt.length)), "16:00 GMT");
  // The pattern's own error is passed on in the third field, beside the general Error::Pattern.
  EXPECT_EQ(
      core::zoned::write_pattern(text, "%Q", noon),
      (core::zoned::Write_Result{0, Error::Pattern, core::layout::Error::Unknown_Conversion}));
  // The length is what the full text needs, ten characters for "2024-03-10", not the four that
  // fit, so a caller can size a larger buffer from it.
  EXPECT_EQ(core::zoned::write_pattern(std::span(text, 4), "%Y-%m-%d", noon),
            (core::zoned::Write_Result{10, Error::Buffer_Too_Small, core::layout::Error::None}));
}

}  // namespace
