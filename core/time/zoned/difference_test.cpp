/*
 * Exercises differences between two zoned instants and the rounding of a single one, against
 * expected values from shared tables and from cases worked by hand. The cases are given as UTC
 * instants and paired with a zone, so an expected value shows how the zone's offset changes turn
 * exact time into calendar units. Each test loops over its cases under a SCOPED_TRACE that
 * identifies the failing one, and then compares the returned value, the error or both. New York's
 * 23-hour day of 2024-03-10 and 25-hour day of 2024-11-03 supply most of the hand-worked edges.
 */
#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "core/time/zoned/temporal_tables.hpp"
#include "core/time/zoned/zoned.hpp"

namespace {

using core::civil::Rounding_Mode;
using core::civil::Span;
using core::civil::Unit;
using core::time::Time;
using core::zoned::Error;
using core::zoned::Zoned;
using namespace core::zoned::testing;

// Seconds and nanoseconds are 0, and only the time member of the result is kept, so callers must
// pass real dates within the range of Time.
Time utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  return core::time::components_to_time(year, month, day, hour, minute, 0, 0).time;
}

class Difference_Test : public Zones {};

// Differences unrounded or with a time largest unit, then rounded with a date largest unit:
// real days of 23, 23.5 and 25 hours, a skipped day, month ends, every mode both ways.
TEST_F(Difference_Test, UntilAndSinceAsTemporal) {
  const struct {
    std::string_view name;
    std::span<const Difference_Row> rows;
  } tables[] = {{"DIFFERENCE_ROWS", DIFFERENCE_ROWS},
                {"ROUNDED_DIFFERENCE_ROWS", ROUNDED_DIFFERENCE_ROWS}};
  for (const auto& table : tables) {
    for (const Difference_Row& row : table.rows) {
      SCOPED_TRACE(testing::Message() << table.name << " row " << (&row - table.rows.data()) << ", "
                                      << ZONES[row.zone]);
      const Zoned one{Time{row.one}, zone(row.zone)};
      const Zoned two{Time{row.two}, zone(row.zone)};
      // The operands keep their order in both calls: a `since` row expects since(one, two), not
      // until(two, one).
      const auto [span, error] = row.since ? core::zoned::since(one, two, row.options)
                                           : core::zoned::until(one, two, row.options);
      EXPECT_EQ(error, Error::None);
      EXPECT_EQ(span, row.expected);
    }
  }
}

// The reference note's worked examples in New York, across the spring-forward night.
TEST_F(Difference_Test, DaysOnTheWallClockHoursExact) {
  const Zoned noon{utc(2024, 3, 9, 17, 0), new_york()};
  // New York goes from 02:00 to 03:00 at 07:00 UTC on 10 March, so noon to noon is 17:00 to 16:00
  // UTC: 23 exact hours, yet one day. An end at 15:30 UTC is 11:30 local, short of a wall-clock
  // day, so it stays 22 h 30 min. In the month case, 9 March plus a month is 9 April, leaving one
  // day.
  const struct {
    Time end;
    Unit largest;
    Span expected;
  } cases[] = {
      {utc(2024, 3, 10, 16, 0), Unit::Auto, {.hours = 23}},
      {utc(2024, 3, 10, 16, 0), Unit::Day, {.days = 1}},
      {utc(2024, 3, 10, 15, 30), Unit::Day, {.hours = 22, .minutes = 30}},
      {utc(2024, 3, 10, 16, 30), Unit::Day, {.days = 1, .minutes = 30}},
      {utc(2024, 4, 10, 16, 0), Unit::Month, {.months = 1, .days = 1}},
  };
  // The loop variable must stay a reference: the case number is its address minus the array's
  // start.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(core::zoned::until(noon, {c.end, new_york()}, {.largest_unit = c.largest}),
              (core::zoned::Span_Result{c.expected, Error::None}));
  }
  // 02:30 local on 9 March; the same wall time does not exist on the 10th, so a day later resolves
  // to 03:30 EDT, which is 07:30 UTC.
  const Zoned half_past_two{utc(2024, 3, 9, 7, 30), new_york()};
  EXPECT_EQ(core::zoned::until(half_past_two, {utc(2024, 3, 10, 7, 30), new_york()},
                               {.largest_unit = Unit::Day})
                .span,
            (Span{.days = 1}));
  // The end reads 03:15, past 02:30 on the clock but before the resolved 03:30, so no whole day
  // has passed and the exact 23 h 45 min is returned.
  EXPECT_EQ(core::zoned::until(half_past_two, {utc(2024, 3, 10, 7, 15), new_york()},
                               {.largest_unit = Unit::Day})
                .span,
            (Span{.hours = 23, .minutes = 45}));
}

// Differing zones matter only for date units, whose length depends on the zone; with hours as the
// largest unit the same pair is accepted. An increment must divide the next larger unit and be
// smaller than it: 7 does not divide 60 minutes, and 24 hours would already be a whole day.
TEST_F(Difference_Test, RefusesWhatTemporalRefuses) {
  const Zoned one{utc(2024, 3, 9, 17, 0), new_york()};
  const Zoned two{utc(2024, 3, 10, 17, 0), new_york()};
  const struct {
    Zoned two;
    core::civil::Difference_Options options;
    Error error;
  } cases[] = {
      {{two.instant, london()}, {.largest_unit = Unit::Day}, Error::Different_Zones},
      {{two.instant, london()}, {.largest_unit = Unit::Hour}, Error::None},
      {two, {.largest_unit = Unit::Minute, .smallest_unit = Unit::Hour}, Error::Units_Out_Of_Order},
      {two, {.smallest_unit = Unit::Minute, .rounding_increment = 7}, Error::Invalid_Increment},
      {two, {.smallest_unit = Unit::Hour, .rounding_increment = 24}, Error::Invalid_Increment},
      {two, {.rounding_mode = static_cast<Rounding_Mode>(9)}, Error::Invalid_Rounding_Mode},
      {two, {.largest_unit = static_cast<Unit>(11)}, Error::Invalid_Unit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(core::zoned::until(one, c.two, c.options).error, c.error);
  }
}

// A rounding whose candidate end lies past the last instant of time::Time (2262-04-11) fails,
// zero-filled, whatever the mode; one whose candidates lie within succeeds.
TEST_F(Difference_Test, RoundingPastTheEndOfTimeIsOutOfRange) {
  const Zoned one{utc(2262, 1, 1, 17, 0), new_york()};
  const Zoned two{utc(2262, 3, 1, 17, 0), new_york()};
  // The options are positional: largest unit, smallest unit, mode, increment. The operands are
  // exactly two months apart, so Ceil to 3 months tries 1 April 2262, still in range. Trunc to 6
  // months would answer zero, but its upper candidate, 1 July 2262, is out of range and the call
  // fails.
  const struct {
    core::civil::Difference_Options options;
    core::zoned::Span_Result expected;
  } cases[] = {
      {{Unit::Year, Unit::Month}, {{.months = 2}, Error::None}},
      {{Unit::Year, Unit::Month, Rounding_Mode::Ceil, 3}, {{.months = 3}, Error::None}},
      {{Unit::Year, Unit::Year}, {{}, Error::Out_Of_Range}},
      {{Unit::Month, Unit::Month, Rounding_Mode::Trunc, 6}, {{}, Error::Out_Of_Range}},
      {{Unit::Day, Unit::Day, Rounding_Mode::Floor, 1'000'000'000}, {{}, Error::Out_Of_Range}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(core::zoned::until(one, two, c.options), c.expected);
  }
}

// At the ends of time::Time, every date largest unit, smallest unit and mode either answers or
// fails with Out_Of_Range, zero-filled; the sanitizer build finds any arithmetic past 64 bits.
TEST_F(Difference_Test, RoundingAtTheEndsOfTimeFailsCleanly) {
  constexpr int64_t ends[] = {INT64_MIN, INT64_MIN + 1, INT64_MAX - 1, INT64_MAX};
  for (const int64_t one : ends) {
    for (const int64_t two : ends) {
      for (int largest = static_cast<int>(Unit::Day); largest <= static_cast<int>(Unit::Year);
           ++largest) {
        // Stopping at the largest unit relies on Unit's values growing with size, and keeps
        // Units_Out_Of_Order from arising.
        for (int smallest = static_cast<int>(Unit::Nanosecond); smallest <= largest; ++smallest) {
          for (int mode = 0; mode <= static_cast<int>(Rounding_Mode::Half_Even); ++mode) {
            // The huge increment pushes candidates far out of range, but is used for date units
            // only; time units take 1, because an increment refused as invalid would break the
            // expectation of Out_Of_Range below.
            const core::civil::Difference_Options options{
                static_cast<Unit>(largest), static_cast<Unit>(smallest),
                static_cast<Rounding_Mode>(mode),
                smallest >= static_cast<int>(Unit::Day) ? 1'000'000'000 : 1};
            SCOPED_TRACE(testing::Message() << one << " until " << two << ", units " << largest
                                            << "/" << smallest << ", mode " << mode);
            const core::zoned::Span_Result result =
                core::zoned::until({Time{one}, new_york()}, {Time{two}, new_york()}, options);
            if (result.error != Error::None) {
              EXPECT_EQ(result, (core::zoned::Span_Result{{}, Error::Out_Of_Range}));
            }
          }
        }
      }
    }
  }
}

TEST_F(Difference_Test, RoundsAsTemporal) {
  for (const Round_Row& row : ROUND_ROWS) {
    SCOPED_TRACE(testing::Message() << ZONES[row.zone] << " row " << (&row - ROUND_ROWS));
    const auto [value, error] =
        core::zoned::round({Time{row.instant}, zone(row.zone)}, row.unit, row.increment, row.mode);
    EXPECT_EQ(error, Error::None);
    EXPECT_EQ(value.instant, Time{row.expected});
  }
}

// A day rounds at half its real length; the wall clock rounds keeping the offset it had.
TEST_F(Difference_Test, RoundsToRealDaysAndKeepsTheFold) {
  // On 10 March the day runs from 05:00 UTC to 04:00 the next day, so its middle is 16:30: that
  // instant ties and goes up, 16:29 goes down. The 25-hour day of 3 November starts at 04:00 and
  // also has its middle at 16:30, so 12 h 29 min still rounds down. That day's 06:30 UTC is the
  // second 01:30, floored to the second 01:00, not the first at 05:00. Lastly, 01:50 rounds to the
  // skipped 02:00, which resolves to 03:00 EDT, 07:00 UTC.
  const struct {
    Time value;
    Unit unit;
    int64_t increment;
    Rounding_Mode mode;
    Time expected;
  } cases[] = {
      {utc(2024, 3, 10, 16, 0), Unit::Day, 1, Rounding_Mode::Half_Expand, utc(2024, 3, 10, 5, 0)},
      {utc(2024, 3, 10, 16, 30), Unit::Day, 1, Rounding_Mode::Half_Expand, utc(2024, 3, 11, 4, 0)},
      {utc(2024, 3, 10, 16, 29), Unit::Day, 1, Rounding_Mode::Half_Expand, utc(2024, 3, 10, 5, 0)},
      {utc(2024, 11, 3, 16, 29), Unit::Day, 1, Rounding_Mode::Half_Expand, utc(2024, 11, 3, 4, 0)},
      {utc(2024, 11, 3, 6, 30), Unit::Hour, 1, Rounding_Mode::Floor, utc(2024, 11, 3, 6, 0)},
      {utc(2024, 3, 10, 6, 50), Unit::Minute, 30, Rounding_Mode::Half_Expand,
       utc(2024, 3, 10, 7, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(core::zoned::round({c.value, new_york()}, c.unit, c.increment, c.mode),
              (core::zoned::Zoned_Result{{c.expected, new_york()}, Error::None}));
  }
  // Days round only by an increment of 1, and weeks are no rounding unit for a single instant,
  // though differences accept date units above the day.
  const Zoned noon{utc(2024, 3, 10, 16, 0), new_york()};
  EXPECT_EQ(core::zoned::round(noon, Unit::Day, 2).error, Error::Invalid_Increment);
  EXPECT_EQ(core::zoned::round(noon, Unit::Week).error, Error::Invalid_Unit);
  EXPECT_EQ(core::zoned::round(noon, Unit::Minute, 7).error, Error::Invalid_Increment);
}

}  // namespace
