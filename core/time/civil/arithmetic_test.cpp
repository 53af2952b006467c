/*
 * Checks the calendar arithmetic in core::civil, namely add, subtract, until, since and round on
 * dates, date-times and spans, by comparing whole result structs, so both the value and the error
 * code must match. Generated tables come first and are replayed row by row through the overload
 * that the row's flags select. Hand-worked cases follow for month ends, rounding modes and span
 * rounding, then inputs that must be refused, then results at the edges of the calendar and of 64
 * bits. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/time/civil/civil.hpp"
#include "core/time/civil/temporal_tables.hpp"

namespace core::civil {
namespace {

using datetime::MAX_DATE;
using datetime::MIN_DATE;

// The trailing underscore keeps these names apart from the INT64_MAX and INT64_MIN macros that
// <cstdint> defines; without it the preprocessor would rewrite the declarations.
constexpr int64_t INT64_MAX_ = std::numeric_limits<int64_t>::max();
constexpr int64_t INT64_MIN_ = std::numeric_limits<int64_t>::min();

// Builds a date-time from plain ints without checking any field. The refusal tests depend on that:
// hour 24 or second 60 still fits in int8_t and reaches the library unchanged. Keep arguments
// within -128 to 127, or the casts alter the value before it is tested.
constexpr Date_Time at(Date date, int hour, int minute, int second = 0, int32_t nano = 0) {
  return {
      date,
      {static_cast<int8_t>(hour), static_cast<int8_t>(minute), static_cast<int8_t>(second), nano}};
}

// ---------------------------------------------------------------------------------------------
// Temporal's answers on generated rows
// ---------------------------------------------------------------------------------------------

TEST(TemporalTables, AddDates) {
  for (const testing::Add_Date_Row& row : testing::ADD_DATE_ROWS) {
    SCOPED_TRACE(::testing::Message() << row.date.year << "-" << int{row.date.month} << "-"
                                      << int{row.date.day} << " line of ADD_DATE_ROWS");
    // The direction comes from the row, so one table covers both functions; spans of subtract rows
    // are passed as they stand, not negated here.
    const Date_Result result = row.subtract ? subtract(row.date, row.span, row.overflow)
                                            : add(row.date, row.span, row.overflow);
    if (!row.ok) {
      // Temporal refuses only a rejected day or a result beyond its own, smaller range.
      EXPECT_TRUE(result.error == Error::Nonexistent_Date || result.error == Error::None);
      // Success on a refused row is tolerated only when the row did not ask for Reject. Under
      // Reject the sole passing answer is therefore Nonexistent_Date.
      if (result.error == Error::None) {
        EXPECT_NE(row.overflow, Overflow::Reject);
      }
      // A refused row has no answer to compare, so row.expected is left unread.
      continue;
    }
    EXPECT_EQ(result, (Date_Result{row.expected, Error::None}));
  }
}

// Same scheme as AddDates, with a clock reading attached to the date; here the overflow mode of a
// refused row is not examined further.
TEST(TemporalTables, AddDateTimes) {
  for (const testing::Add_Date_Time_Row& row : testing::ADD_DATE_TIME_ROWS) {
    SCOPED_TRACE(::testing::Message()
                 << row.date_time.date.year << "-" << int{row.date_time.date.month} << "-"
                 << int{row.date_time.date.day});
    const Date_Time_Result result = row.subtract ? subtract(row.date_time, row.span, row.overflow)
                                                 : add(row.date_time, row.span, row.overflow);
    if (!row.ok) {
      EXPECT_TRUE(result.error == Error::Nonexistent_Date || result.error == Error::None);
      continue;
    }
    EXPECT_EQ(result, (Date_Time_Result{row.expected, Error::None}));
  }
}

TEST(TemporalTables, DateDifferences) {
  // Counts the rows that carry an expected span, so that the check after the loop can tell a
  // meaningful table from one that is empty or holds mostly refusals.
  int accepted = 0;
  for (const testing::Date_Difference_Row& row : testing::DATE_DIFFERENCE_ROWS) {
    // Every row runs through the same assertions, so the trace is what identifies the failing one.
    // Units and modes are cast to uint8_t and then widened to int because a one-byte integer would
    // be streamed as a character, not a number.
    SCOPED_TRACE(::testing::Message()
                 << row.one.year << "-" << int{row.one.month} << "-" << int{row.one.day}
                 << (row.since ? " since " : " until ") << row.two.year << "-" << int{row.two.month}
                 << "-" << int{row.two.day} << " largest "
                 << int{static_cast<uint8_t>(row.options.largest_unit)} << " smallest "
                 << int{static_cast<uint8_t>(row.options.smallest_unit)} << " mode "
                 << int{static_cast<uint8_t>(row.options.rounding_mode)} << " increment "
                 << row.options.rounding_increment);
    const Span_Result result =
        row.since ? since(row.one, row.two, row.options) : until(row.one, row.two, row.options);
    if (row.ok) {
      ++accepted;
      EXPECT_EQ(result, (Span_Result{row.expected, Error::None}));
    } else {
      // The particular error is left open for refused rows, since the table records only that a
      // refusal happened. The span must still be empty, so a failed call cannot hand back partly
      // computed fields.
      EXPECT_NE(result.error, Error::None);
      EXPECT_EQ(result.span, Span{});
    }
  }
  // At least 101 rows must have been accepted; without this, a table of nothing but refusals would
  // pass while comparing no spans.
  EXPECT_GT(accepted, 100);
}

TEST(TemporalTables, DateTimeDifferences) {
  int accepted = 0;
  for (const testing::Date_Time_Difference_Row& row : testing::DATE_TIME_DIFFERENCE_ROWS) {
    SCOPED_TRACE(::testing::Message()
                 << row.one.date.year << "-" << int{row.one.date.month} << "-"
                 << int{row.one.date.day} << "T" << int{row.one.time.hour} << ":"
                 << int{row.one.time.minute} << (row.since ? " since " : " until ")
                 << row.two.date.year << "-" << int{row.two.date.month} << "-"
                 << int{row.two.date.day} << "T" << int{row.two.time.hour} << ":"
                 << int{row.two.time.minute} << " largest "
                 << int{static_cast<uint8_t>(row.options.largest_unit)} << " smallest "
                 << int{static_cast<uint8_t>(row.options.smallest_unit)} << " mode "
                 << int{static_cast<uint8_t>(row.options.rounding_mode)} << " increment "
                 << row.options.rounding_increment);
    const Span_Result result =
        row.since ? since(row.one, row.two, row.options) : until(row.one, row.two, row.options);
    if (row.ok) {
      ++accepted;
      EXPECT_EQ(result, (Span_Result{row.expected, Error::None}));
    } else {
      // Only the presence of an error is required here; unlike DateDifferences, the span of a
      // failed call is not looked at.
      EXPECT_NE(result.error, Error::None);
    }
  }
  EXPECT_GT(accepted, 100);
}

TEST(TemporalTables, SpansRounded) {
  int accepted = 0;
  for (const testing::Round_Row& row : testing::ROUND_ROWS) {
    SCOPED_TRACE(::testing::Message()
                 << "largest " << int{static_cast<uint8_t>(row.options.largest_unit)}
                 << " smallest " << int{static_cast<uint8_t>(row.options.smallest_unit)} << " mode "
                 << int{static_cast<uint8_t>(row.options.rounding_mode)} << " increment "
                 << row.options.rounding_increment << " relative to "
                 << (row.relative ? row.relative_to.year : 0));
    // row.relative picks the overload: with a date, months and years get real lengths from that
    // anchor; without one, round has no calendar to measure them by. The trace prints year 0 for
    // rows that have no anchor.
    const Span_Result result =
        row.relative ? round(row.span, row.options, row.relative_to) : round(row.span, row.options);
    if (row.ok) {
      ++accepted;
      EXPECT_EQ(result, (Span_Result{row.expected, Error::None}));
    } else {
      EXPECT_NE(result.error, Error::None);
    }
  }
  EXPECT_GT(accepted, 100);
}

// ---------------------------------------------------------------------------------------------
// The worked examples of Temporal's semantics
// ---------------------------------------------------------------------------------------------

TEST(AddDate, MonthEndsUnderBothOverflows) {
  // One addition or subtraction run under both overflow modes. constrained is the answer under
  // Constrain, and also under Reject when rejected is false.
  struct Case {
    Date date;
    Span span;
    bool subtract;
    Date constrained;
    bool rejected;
  };
  // Years and months move first, the day is then clamped to the month's length, and weeks and days
  // are added last. So 2023-01-31 plus 1 month 1 day goes to February 28 and then March 1, and
  // 2024-05-31 plus 1 month 1 week goes to June 30 and then July 7. A case counts as rejected when
  // the clamping step had to change the day, even if later days move the date on.
  const Case cases[] = {
      {{2024, 1, 31}, {.months = 1}, false, {2024, 2, 29}, true},
      {{2024, 3, 31}, {.months = 1}, true, {2024, 2, 29}, true},
      {{2024, 2, 29}, {.years = 1}, false, {2025, 2, 28}, true},
      {{2024, 2, 29}, {.years = 4}, false, {2028, 2, 29}, false},
      {{2023, 1, 31}, {.months = 1, .days = 1}, false, {2023, 3, 1}, true},
      {{2024, 5, 31}, {.months = 1, .weeks = 1}, false, {2024, 7, 7}, true},
      // The time fields add whole days only, toward zero.
      {{2024, 1, 1}, {.hours = 23}, false, {2024, 1, 1}, false},
      {{2024, 1, 1}, {.hours = 24}, false, {2024, 1, 2}, false},
      {{2024, 1, 1}, {.hours = -25}, false, {2023, 12, 31}, false},
      {{2024, 1, 1}, {.nanoseconds = -86'399'999'999'999}, false, {2024, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.date.year << "-" << int{c.date.month} << "-" << int{c.date.day});
    const auto apply = [&](Overflow overflow) {
      return c.subtract ? subtract(c.date, c.span, overflow) : add(c.date, c.span, overflow);
    };
    EXPECT_EQ(apply(Overflow::Constrain), (Date_Result{c.constrained, Error::None}));
    // A rejected case must return a default date beside the error, not the clamped one.
    const Date_Result rejected = c.rejected ? Date_Result{{}, Error::Nonexistent_Date}
                                            : Date_Result{c.constrained, Error::None};
    EXPECT_EQ(apply(Overflow::Reject), rejected);
  }
}

// The clock is worked out first, but its day carry is applied only after the month step. For
// 2024-03-31 00:30 minus 1 month 1 hour, the clock becomes 23:30 with a carry of -1; the month
// step gives February 29, and the carry gives February 28. Moving the date by the hour before the
// month would give February 29 instead.
TEST(AddDateTime, TheClockCarriesIntoTheDays) {
  EXPECT_EQ(add(at({2024, 1, 31}, 23, 0), {.months = 1, .hours = 2}),
            (Date_Time_Result{at({2024, 3, 1}, 1, 0), Error::None}));
  EXPECT_EQ(subtract(at({2024, 3, 31}, 0, 30), {.months = 1, .hours = 1}),
            (Date_Time_Result{at({2024, 2, 28}, 23, 30), Error::None}));
  // Reject looks at the month step alone: February 31 does not exist, so the call fails even
  // though the carried result, March 1, is a real date.
  EXPECT_EQ(add(at({2024, 1, 31}, 23, 0), {.months = 1, .hours = 2}, Overflow::Reject),
            (Date_Time_Result{{}, Error::Nonexistent_Date}));
  // PT90M stays 90 minutes and moves the clock by them.
  EXPECT_EQ(add(at({2024, 12, 31}, 23, 0), {.minutes = 90}),
            (Date_Time_Result{at({2025, 1, 1}, 0, 30), Error::None}));
  // One nanosecond before midnight borrows a whole day and, with it, crosses the year.
  EXPECT_EQ(add(at({2024, 1, 1}, 0, 0), {.nanoseconds = -1}),
            (Date_Time_Result{at({2023, 12, 31}, 23, 59, 59, 999'999'999), Error::None}));
}

// Whole units are counted from the first date toward the second, so swapping the dates can change
// the size of the answer as well as its sign.
TEST(Until, MonthEndsAndTheDirectionOfTravel) {
  struct Case {
    Date one;
    Date two;
    Unit largest;
    bool since;
    Span expected;
  };
  // From 2024-01-31, one month lands on February 29 and 30 days remain to March 30. Going back
  // from March 30, one month also lands on February 29, but only 29 days remain to January 31.
  // since measures along the same path as until and flips the sign. A unit counts only if its
  // unclamped day does not pass the target: 2020-02-29 to 2021-02-28 is not a year, but 11 months
  // to January 29 plus 30 days.
  const Case cases[] = {
      {{2024, 1, 31}, {2024, 3, 30}, Unit::Month, false, {.months = 1, .days = 30}},
      {{2024, 3, 30}, {2024, 1, 31}, Unit::Month, false, {.months = -1, .days = -29}},
      {{2024, 3, 30}, {2024, 1, 31}, Unit::Month, true, {.months = 1, .days = 29}},
      {{2024, 1, 31}, {2024, 3, 1}, Unit::Month, false, {.months = 1, .days = 1}},
      {{2020, 2, 29}, {2021, 2, 28}, Unit::Year, false, {.months = 11, .days = 30}},
      {{2020, 2, 29}, {2021, 3, 1}, Unit::Year, false, {.years = 1, .days = 1}},
      {{2021, 2, 28}, {2020, 2, 29}, Unit::Year, false, {.months = -11, .days = -28}},
      {{2024, 1, 31}, {2024, 3, 30}, Unit::Week, false, {.weeks = 8, .days = 3}},
      {{2024, 1, 31}, {2024, 3, 30}, Unit::Auto, false, {.days = 59}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.one.year << "-" << int{c.one.month} << "-" << int{c.one.day} << " to "
                 << c.two.year << "-" << int{c.two.month} << "-" << int{c.two.day});
    // Only the largest unit is set; the defaults for the other options leave these differences
    // unrounded.
    const Difference_Options options{.largest_unit = c.largest};
    EXPECT_EQ(c.since ? since(c.one, c.two, options) : until(c.one, c.two, options),
              (Span_Result{c.expected, Error::None}));
  }
}

TEST(Until, RoundingToCalendarUnitsAndIncrements) {
  struct Case {
    Date one;
    Date two;
    Difference_Options options;
    Span expected;
  };
  // The fraction of a month is measured against the month it falls in. January 1 to February 20 is
  // 1 month and 19 of 29 days, so Half_Expand gives 2 and Trunc gives 1. With an increment of 3,
  // the 7 whole months left after the year in the 2025-09-01 case drop to 6. An Auto largest unit
  // rises to the smallest unit when that is coarser than a day: 50 days become 7 weeks.
  const Case cases[] = {
      {{2024, 1, 1},
       {2024, 2, 20},
       {Unit::Month, Unit::Month, Rounding_Mode::Half_Expand, 1},
       {.months = 2}},
      {{2024, 1, 1},
       {2024, 2, 20},
       {Unit::Month, Unit::Month, Rounding_Mode::Trunc, 1},
       {.months = 1}},
      // Twelve months bubble into a year.
      {{2024, 1, 1},
       {2024, 12, 20},
       {Unit::Year, Unit::Month, Rounding_Mode::Half_Expand, 1},
       {.years = 1}},
      {{2024, 1, 15},
       {2025, 9, 1},
       {Unit::Year, Unit::Month, Rounding_Mode::Trunc, 3},
       {.years = 1, .months = 6}},
      {{2024, 1, 1},
       {2024, 2, 20},
       {Unit::Auto, Unit::Week, Rounding_Mode::Trunc, 1},
       {.weeks = 7}},
      {{2024, 1, 1},
       {2024, 2, 20},
       {Unit::Auto, Unit::Day, Rounding_Mode::Trunc, 10},
       {.days = 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.two.year << "-" << int{c.two.month} << "-" << int{c.two.day});
    EXPECT_EQ(until(c.one, c.two, c.options), (Span_Result{c.expected, Error::None}));
  }
}

TEST(Until, ClockIncrementsOfDateTimes) {
  const Date day{2024, 6, 1};
  // 52 minutes 30 seconds is exactly 3.5 steps of 15 minutes. Half_Expand goes up to 4 and
  // Half_Even picks 4 as the even neighbour, so both reach 60 minutes, which balance into 1 hour.
  for (const Rounding_Mode mode : {Rounding_Mode::Half_Expand, Rounding_Mode::Half_Even}) {
    EXPECT_EQ(until(at(day, 10, 0), at(day, 10, 52, 30), {Unit::Auto, Unit::Minute, mode, 15}),
              (Span_Result{{.hours = 1}, Error::None}));
  }
  // Rounding applies to the signed answer: since gives -52.5 minutes here and Floor takes it to
  // -53. Rounding the positive difference down and negating afterwards would give -52.
  EXPECT_EQ(since(at(day, 10, 0), at(day, 10, 52, 30),
                  {Unit::Auto, Unit::Minute, Rounding_Mode::Floor, 1}),
            (Span_Result{{.minutes = -53}, Error::None}));
  // A clock increment must divide the next larger unit and be smaller than it: 7 does not divide
  // 60, and 60 minutes is already a whole hour.
  for (const int64_t increment : {7, 60}) {
    EXPECT_EQ(until(at(day, 10, 0), at(day, 10, 52, 30),
                    {Unit::Auto, Unit::Minute, Rounding_Mode::Trunc, increment}),
              (Span_Result{{}, Error::Invalid_Increment}));
  }
  // The same rule for hours, whose next larger unit is the 24-hour day.
  EXPECT_EQ(until(at(day, 10, 0), at(day, 10, 52, 30),
                  {Unit::Auto, Unit::Hour, Rounding_Mode::Trunc, 24}),
            (Span_Result{{}, Error::Invalid_Increment}));
}

// The table of the nine modes on ±x.5 and its neighbours, as seconds between two clock readings.
TEST(Until, EveryRoundingModeOnHalvesAndNeighbours) {
  // Offsets in tenths of a second: -25 stands for -2.5 s. Each entry pairs by index with the same
  // position in a case's expected array, which holds whole seconds, so the two must keep the same
  // length and order.
  constexpr int64_t tenths[] = {-25, -15, -6, 4, 5, 6, 15, 25};
  struct Case {
    Rounding_Mode mode;
    int64_t expected[8];
  };
  // The halves separate the modes. Half_Even takes 0.5 to 0 but 1.5 and 2.5 both to 2, while
  // Half_Ceil takes -2.5 to -2 and 2.5 to 3.
  const Case cases[] = {
      {Rounding_Mode::Ceil, {-2, -1, 0, 1, 1, 1, 2, 3}},
      {Rounding_Mode::Floor, {-3, -2, -1, 0, 0, 0, 1, 2}},
      {Rounding_Mode::Expand, {-3, -2, -1, 1, 1, 1, 2, 3}},
      {Rounding_Mode::Trunc, {-2, -1, 0, 0, 0, 0, 1, 2}},
      {Rounding_Mode::Half_Ceil, {-2, -1, -1, 0, 1, 1, 2, 3}},
      {Rounding_Mode::Half_Floor, {-3, -2, -1, 0, 0, 1, 1, 2}},
      {Rounding_Mode::Half_Expand, {-3, -2, -1, 0, 1, 1, 2, 3}},
      {Rounding_Mode::Half_Trunc, {-2, -1, -1, 0, 0, 1, 1, 2}},
      {Rounding_Mode::Half_Even, {-2, -2, -1, 0, 0, 1, 2, 2}},
  };
  // Noon leaves room on both sides, so offsets of up to 2.5 seconds never cross midnight.
  const Date_Time noon = at({2024, 6, 1}, 12, 0);
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(::testing::Message() << "mode " << int{static_cast<uint8_t>(c.mode)} << " on "
                                        << tenths[i] << " tenths");
      // A tenth of a second is 100 milliseconds, so -25 becomes -2500 ms and the later reading
      // lies before noon, giving until a negative difference to round.
      const Date_Time other = add(noon, {.milliseconds = tenths[i] * 100}).date_time;
      EXPECT_EQ(until(noon, other, {Unit::Auto, Unit::Second, c.mode, 1}),
                (Span_Result{{.seconds = c.expected[i]}, Error::None}));
    }
  }
}

// The leftover days are weighed against the month that follows the whole ones. From February 1 the
// 15 days fall in March, and 15 of 31 is under half, giving 1 month. From January 1 they fall in
// February 2024, and 15 of 29 is over half, giving 2.
TEST(Round, MonthsHaveTheLengthsOfWhereTheyStart) {
  const Span span{.months = 1, .days = 15};
  const Round_Options to_months{.smallest_unit = Unit::Month};
  EXPECT_EQ(round(span, to_months, Date{2024, 2, 1}), (Span_Result{{.months = 1}, Error::None}));
  EXPECT_EQ(round(span, to_months, Date{2024, 1, 1}), (Span_Result{{.months = 2}, Error::None}));
  // The same span without an anchor must fail, because a month then has no length.
  EXPECT_EQ(round(span, to_months), (Span_Result{{}, Error::Relative_To_Required}));
  // Without a date, days are 24 hours, and fields are balanced only up to the largest unit.
  EXPECT_EQ(round({.hours = 36}, {.largest_unit = Unit::Day}),
            (Span_Result{{.days = 1, .hours = 12}, Error::None}));
  EXPECT_EQ(round({.minutes = 90}, {.largest_unit = Unit::Hour}),
            (Span_Result{{.hours = 1, .minutes = 30}, Error::None}));
  // 59.999 seconds round up to 60 and stay there: the largest nonzero field is seconds, so nothing
  // is carried into minutes.
  EXPECT_EQ(round({.seconds = 59, .milliseconds = 999}, {.smallest_unit = Unit::Second}),
            (Span_Result{{.seconds = 60}, Error::None}));
  // Weeks need an anchor too, although days alone do not.
  EXPECT_EQ(round({.days = 2}, {.largest_unit = Unit::Week}),
            (Span_Result{{}, Error::Relative_To_Required}));
  // At least one of the two units has to be given.
  EXPECT_EQ(round({.hours = 1}, {}), (Span_Result{{}, Error::Invalid_Unit}));
  // An increment above 1 on days is refused when the largest unit is coarser than a day; the next
  // check accepts the same increment once both units are days.
  EXPECT_EQ(round({.days = 20}, {Unit::Month, Unit::Day, Rounding_Mode::Half_Expand, 10},
                  Date{2024, 1, 1}),
            (Span_Result{{}, Error::Invalid_Increment}));
  EXPECT_EQ(round({.days = 20}, {Unit::Day, Unit::Day, Rounding_Mode::Half_Expand, 10}),
            (Span_Result{{.days = 20}, Error::None}));
}

// ---------------------------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------------------------

TEST(Refusals, FieldsGivenOutOfRangeAreNeverClamped) {
  struct Case {
    Date_Time value;
    Error expected;
  };
  const Case cases[] = {
      {at({2024, 13, 1}, 0, 0), Error::Invalid_Date},              // month 13
      {at({2023, 2, 29}, 0, 0), Error::Invalid_Date},              // a day past the month's end
      {at({MAX_DATE.year + 1, 1, 1}, 0, 0), Error::Invalid_Date},  // beyond the calendar
      {at({2024, 1, 1}, 24, 0), Error::Invalid_Time},              // hour 24
      {at({2024, 1, 1}, 23, 60), Error::Invalid_Time},             // minute 60
      {at({2024, 1, 1}, 23, 59, 60), Error::Invalid_Time},         // second 60
      {at({2024, 1, 1}, 23, 59, 59, 1'000'000'000), Error::Invalid_Time},  // the next second
      {at({2024, 1, 1}, 0, 0, 0, -1), Error::Invalid_Time},
  };
  // A valid partner for the two-argument calls, so any error can come only from the bad value.
  const Date_Time good = at({2024, 1, 1}, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "hour " << int{c.value.time.hour} << " month " << int{c.value.date.month});
    // The bad value is tried as the first operand and, through since, as the second, so validation
    // has to cover both sides.
    EXPECT_EQ(add(c.value, {.days = 1}), (Date_Time_Result{{}, c.expected}));
    EXPECT_EQ(until(c.value, good), (Span_Result{{}, c.expected}));
    EXPECT_EQ(since(good, c.value), (Span_Result{{}, c.expected}));
    // The date-only overloads never see a clock, so only the cases with a bad date can be repeated
    // on them.
    if (c.expected == Error::Invalid_Date) {
      EXPECT_EQ(add(c.value.date, {.days = 1}), (Date_Result{{}, Error::Invalid_Date}));
      EXPECT_EQ(until(good.date, c.value.date), (Span_Result{{}, Error::Invalid_Date}));
    }
  }
}

TEST(Refusals, SpansWithMixedSignsOrNoNegation) {
  // All nonzero fields of a span must share one sign; zero fields do not count. INT64_MIN is
  // refused as a field because it has no positive counterpart in 64 bits, and add refuses it just
  // as subtract does, although add has nothing to negate.
  const Date date{2024, 1, 1};
  EXPECT_EQ(add(date, {.hours = 1, .minutes = -1}), (Date_Result{{}, Error::Mixed_Signs}));
  EXPECT_EQ(subtract(date, {.years = -1, .days = 1}), (Date_Result{{}, Error::Mixed_Signs}));
  EXPECT_EQ(add(date, {.nanoseconds = INT64_MIN_}), (Date_Result{{}, Error::Field_Out_Of_Range}));
  EXPECT_EQ(subtract(at(date, 0, 0), {.days = INT64_MIN_}),
            (Date_Time_Result{{}, Error::Field_Out_Of_Range}));
  EXPECT_EQ(validate_span({.years = 1, .nanoseconds = 1}), Error::None);
  EXPECT_EQ(span_sign({.weeks = -3}), -1);
  EXPECT_EQ(span_sign({}), 0);
}

TEST(Refusals, OptionsTemporalRefuses) {
  struct Case {
    Difference_Options options;
    bool date_time;
    Error expected;
  };
  // Plain dates take no unit finer than a day, and the largest unit may not be finer than the
  // smallest. Increments below 1 or above 1'000'000'000 fail for any unit tried here. Clock units
  // must also divide the next larger unit and stay below it: 1000 ms is a full second, and 5 does
  // not divide 24 hours. The casts produce values outside the enumerations, which must be reported
  // rather than fall through.
  const Case cases[] = {
      {{Unit::Hour, Unit::Auto, Rounding_Mode::Trunc, 1}, false, Error::Invalid_Unit},
      {{Unit::Auto, Unit::Second, Rounding_Mode::Trunc, 1}, false, Error::Invalid_Unit},
      {{Unit::Day, Unit::Month, Rounding_Mode::Trunc, 1}, false, Error::Units_Out_Of_Order},
      {{Unit::Hour, Unit::Day, Rounding_Mode::Trunc, 1}, true, Error::Units_Out_Of_Order},
      {{Unit::Auto, Unit::Day, Rounding_Mode::Trunc, 0}, false, Error::Invalid_Increment},
      {{Unit::Auto, Unit::Day, Rounding_Mode::Trunc, 1'000'000'001},
       false,
       Error::Invalid_Increment},
      {{Unit::Auto, Unit::Millisecond, Rounding_Mode::Trunc, 1000}, true, Error::Invalid_Increment},
      {{Unit::Auto, Unit::Second, Rounding_Mode::Trunc, 7}, true, Error::Invalid_Increment},
      {{Unit::Auto, Unit::Hour, Rounding_Mode::Trunc, 5}, true, Error::Invalid_Increment},
      {{Unit::Auto, Unit::Day, static_cast<Rounding_Mode>(9), 1},
       false,
       Error::Invalid_Rounding_Mode},
      {{static_cast<Unit>(11), Unit::Auto, Rounding_Mode::Trunc, 1}, true, Error::Invalid_Unit},
  };
  const Date one{2024, 1, 1};
  const Date two{2024, 5, 17};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "largest " << int{static_cast<uint8_t>(c.options.largest_unit)} << " smallest "
                 << int{static_cast<uint8_t>(c.options.smallest_unit)});
    // Both readings are midnight, so the date-time calls span the same days as the date calls and
    // differ only in which options they allow.
    const Span_Result result =
        c.date_time ? until(at(one, 0, 0), at(two, 0, 0), c.options) : until(one, two, c.options);
    EXPECT_EQ(result, (Span_Result{{}, c.expected}));
  }
  // Date units take any increment: days by 10, months by 3.
  EXPECT_EQ(until(one, two, {Unit::Auto, Unit::Month, Rounding_Mode::Trunc, 3}).error, Error::None);
}

// ---------------------------------------------------------------------------------------------
// The ends of the calendar
// ---------------------------------------------------------------------------------------------

TEST(Range, ResultsBeyondTheCalendarAreRefusedNeverWrapped) {
  // One step past either end must give Out_Of_Range with an empty date, whether the step is a day,
  // a month or a year.
  EXPECT_EQ(add(MAX_DATE, {.days = 1}), (Date_Result{{}, Error::Out_Of_Range}));
  EXPECT_EQ(add(MIN_DATE, {.days = -1}), (Date_Result{{}, Error::Out_Of_Range}));
  EXPECT_EQ(add(MAX_DATE, {.months = 1}), (Date_Result{{}, Error::Out_Of_Range}));
  EXPECT_EQ(add(MIN_DATE, {.years = -1}), (Date_Result{{}, Error::Out_Of_Range}));
  EXPECT_EQ(add(MIN_DATE, {.years = INT64_MAX_}), (Date_Result{{}, Error::Out_Of_Range}));
  // Here the fields overflow when combined, before any date is formed: years times 12 plus months,
  // and weeks times 7 plus days, do not fit in 64 bits.
  EXPECT_EQ(add(MIN_DATE, {.years = INT64_MAX_, .months = INT64_MAX_}),
            (Date_Result{{}, Error::Out_Of_Range}));
  EXPECT_EQ(add(MIN_DATE, {.weeks = INT64_MAX_, .days = INT64_MAX_}),
            (Date_Result{{}, Error::Out_Of_Range}));
  EXPECT_EQ(add(at(MAX_DATE, 23, 59, 59, 999'999'999), {.nanoseconds = 1}),
            (Date_Time_Result{{}, Error::Out_Of_Range}));
  // The negated maximum is a legal field, unlike INT64_MIN, so the error concerns the result and
  // not the span.
  EXPECT_EQ(add(at(MIN_DATE, 0, 0), {.hours = -INT64_MAX_}),
            (Date_Time_Result{{}, Error::Out_Of_Range}));

  // Exact up to the last day: the whole calendar in years, and one step less than the whole in
  // days, which 64 bits just hold.
  const int64_t years = MAX_DATE.year - MIN_DATE.year;
  // This reaches MAX_DATE exactly because the calendar runs from a January 1 to a December 31: 11
  // months lead to December 1 and 30 days to the 31st.
  EXPECT_EQ(add(MIN_DATE, {.years = years, .months = 11, .days = 30}),
            (Date_Result{MAX_DATE, Error::None}));
  EXPECT_EQ(until(MIN_DATE, MAX_DATE, {.largest_unit = Unit::Year}),
            (Span_Result{{.years = years, .months = 11, .days = 30}, Error::None}));
  EXPECT_EQ(since(MIN_DATE, MAX_DATE, {.largest_unit = Unit::Year}),
            (Span_Result{{.years = -years, .months = -11, .days = -30}, Error::None}));
  // Counted in days, the full calendar is too long for a 64-bit field, so the default options fail
  // where years succeeded just above.
  EXPECT_EQ(until(MIN_DATE, MAX_DATE), (Span_Result{{}, Error::Out_Of_Range}));
  // Lies exactly INT64_MAX_ days after MIN_DATE, the longest day count a span can hold; until and
  // add must agree on it in both directions.
  const Date near_max = datetime::unsafe_ordinal_to_date(datetime::MIN_ORD + INT64_MAX_);
  EXPECT_EQ(until(MIN_DATE, near_max), (Span_Result{{.days = INT64_MAX_}, Error::None}));
  EXPECT_EQ(add(MIN_DATE, {.days = INT64_MAX_}), (Date_Result{near_max, Error::None}));

  // Time units of a date-time difference leave 64 bits far sooner.
  EXPECT_EQ(until(at(MIN_DATE, 0, 0), at(MAX_DATE, 0, 0), {.largest_unit = Unit::Hour}),
            (Span_Result{{}, Error::Out_Of_Range}));
  // This reading is INT64_MAX_ nanoseconds after the start of 1970, so the answer fills the field
  // completely; one nanosecond more would not fit.
  EXPECT_EQ(until(at({1970, 1, 1}, 0, 0), at({2262, 4, 11}, 23, 47, 16, 854'775'807),
                  {.largest_unit = Unit::Nanosecond}),
            (Span_Result{{.nanoseconds = INT64_MAX_}, Error::None}));
  // A rounding window that would end beyond the calendar.
  EXPECT_EQ(until(datetime::Date{MAX_DATE.year - 1, 6, 1}, MAX_DATE,
                  {Unit::Year, Unit::Year, Rounding_Mode::Trunc, 1}),
            (Span_Result{{}, Error::Out_Of_Range}));
}

}  // namespace
}  // namespace core::civil
