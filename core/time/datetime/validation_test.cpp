/*
 * Checks the calendar validations at run time, mostly by walking tables of inputs that sit on or
 * just past a limit. The functions that return a Calendar_Error are tested for which field they
 * blame when several are wrong, while is_valid_date, which answers only yes or no, is compared
 * with std::chrono. The tests share no state, so they can run alone or in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "core/time/datetime/datetime.hpp"

namespace core::datetime {
namespace {

// The extremes follow from their last two digits: INT64_MIN ends in 08, so 4 divides it and 100
// does not, which makes it leap; INT64_MAX is odd.
TEST(IsLeapYear, FollowsTheGregorianRule) {
  struct Case {
    int64_t year;
    bool leap;
  };
  const Case cases[] = {
      {2000, true},          {2024, true},      {0, true},          {-4, true},
      {-400, true},          {1900, false},     {2023, false},      {-1, false},
      {-100, false},         {2100, false},     {1600, true},       {-1600, true},
      {-1700, false},        {INT64_MIN, true}, {INT64_MAX, false}, {MIN_DATE.year, true},
      {MAX_DATE.year, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(is_leap_year(c.year), c.leap);
  }
}

TEST(IsLeapYear, AgreesWithTheThreeDivisionsOverFourCenturiesEitherSideOfZero) {
  for (int64_t year = -800; year <= 800; ++year) {
    // The remainder of a negative year is zero or negative, and comparing it only with zero keeps
    // the rule the same on both sides: -100 leaves -100 when divided by 400, so it is common,
    // while -400 leaves 0.
    const bool expected = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    ASSERT_EQ(is_leap_year(year), expected) << year;
  }
}

// The last valid day depends on the month and on whether the year is leap, so the day can be
// judged only once the other two hold. The accepted years run from -25252734927766552 to
// 25252734927766552, and the cases step one past each end.
TEST(ValidateYearMonthDay, ReportsTheFirstFailureInYearMonthDayOrder) {
  struct Case {
    // Full 64-bit fields let a case pass values that a Date's one-byte month and day could not
    // hold, such as a month of INT64_MIN.
    int64_t year, month, day;
    Calendar_Error error;
  };
  const Case cases[] = {
      {2024, 2, 29, Calendar_Error::None},
      {2023, 2, 28, Calendar_Error::None},
      {2023, 2, 29, Calendar_Error::Invalid_Day},
      {2024, 2, 30, Calendar_Error::Invalid_Day},
      {1900, 2, 29, Calendar_Error::Invalid_Day},
      {2024, 4, 31, Calendar_Error::Invalid_Day},
      {2024, 12, 31, Calendar_Error::None},
      {2024, 12, 32, Calendar_Error::Invalid_Day},
      {2024, 1, 0, Calendar_Error::Invalid_Day},
      {2024, 1, -1, Calendar_Error::Invalid_Day},
      {2024, 0, 1, Calendar_Error::Invalid_Month},
      {2024, 13, 1, Calendar_Error::Invalid_Month},
      {2024, INT64_MIN, 1, Calendar_Error::Invalid_Month},
      {2024, 13, 40, Calendar_Error::Invalid_Month},  // the month before the day
      {25252734927766553, 13, 40, Calendar_Error::Invalid_Year},
      {-25252734927766553, 1, 1, Calendar_Error::Invalid_Year},
      {INT64_MAX, 1, 1, Calendar_Error::Invalid_Year},
      {INT64_MIN, 1, 1, Calendar_Error::Invalid_Year},
      {-25252734927766552, 1, 1, Calendar_Error::None},
      {25252734927766552, 12, 31, Calendar_Error::None},
      {0, 2, 29, Calendar_Error::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(validate_year_month_day(c.year, c.month, c.day), c.error);
  }
}

TEST(ValidateDate, WidensTheNarrowFieldsWithTheirSigns) {
  EXPECT_EQ(validate_date({2024, -1, 1}), Calendar_Error::Invalid_Month);
  EXPECT_EQ(validate_date({2024, 1, -128}), Calendar_Error::Invalid_Day);
  // Both fields are out of range here, and the month is the one reported.
  EXPECT_EQ(validate_date({2024, 127, 127}), Calendar_Error::Invalid_Month);
  EXPECT_EQ(validate_date(MIN_DATE), Calendar_Error::None);
  EXPECT_EQ(validate_date(MAX_DATE), Calendar_Error::None);
}

// Every month and day byte, in leap and common years of either sign and either end of
// std::chrono's years, against year_month_day::ok(); the years beyond ours at our range's ends.
TEST(IsValidDate, AgreesWithChronoOnEveryMonthAndDayByte) {
  for (const int year : {-32767, -401, -400, -100, -1, 0, 1, 4, 1900, 2000, 2023, 2024, 32767}) {
    // The counters are int because an int8_t could never exceed 127, so the loop would not end.
    for (int month = -128; month <= 127; ++month) {
      for (int day = -128; day <= 127; ++day) {
        // The sign tests must come first: a negative value cast to unsigned lies far above 255,
        // where the value chrono's month and day hold is unspecified.
        const bool expected =
            month >= 1 && day >= 1 &&
            std::chrono::year_month_day{std::chrono::year{year},
                                        std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}}
                .ok();
        ASSERT_EQ(is_valid_date({year, static_cast<int8_t>(month), static_cast<int8_t>(day)}),
                  expected)
            << year << "-" << month << "-" << day;
      }
    }
  }
  // Each row pairs a valid date with an invalid one. The third shows that February 29 exists in
  // the last year, which 4 divides and 100 does not, but not in the year before it.
  const Date ends[][2] = {{MIN_DATE, {MIN_DATE.year - 1, 12, 31}},
                          {MAX_DATE, {MAX_DATE.year + 1, 1, 1}},
                          {{MAX_DATE.year, 2, 29}, {MAX_DATE.year - 1, 2, 29}},
                          {{0, 2, 29}, {INT64_MAX, 1, 1}},
                          {{-4, 2, 29}, {INT64_MIN, 1, 1}}};
  for (const auto& [valid, invalid] : ends) {
    EXPECT_TRUE(is_valid_date(valid)) << valid.year;
    EXPECT_FALSE(is_valid_date(invalid)) << invalid.year;
  }
}

// The row 24, 60, 60, -1 is wrong in every field and blames the hour; the rows that mend the hour,
// then the minute too, move the blame to the minute and then the second. A second of 60 is
// refused, so leap seconds have no representation here.
TEST(ValidateHourMinuteSecond, ReportsTheFirstFailureInFieldOrder) {
  struct Case {
    int64_t hour, minute, second, nano;
    Calendar_Error error;
  };
  const Case cases[] = {
      {0, 0, 0, 0, Calendar_Error::None},
      {23, 59, 59, 999999999, Calendar_Error::None},
      {23, 59, 59, 1000000000, Calendar_Error::None},  // the next second, accepted
      {23, 59, 59, 1000000001, Calendar_Error::Invalid_Nano},
      {0, 0, 0, -1, Calendar_Error::Invalid_Nano},
      {0, 0, 60, 0, Calendar_Error::Invalid_Second},
      {0, 0, -1, 0, Calendar_Error::Invalid_Second},
      {0, 60, 0, 0, Calendar_Error::Invalid_Minute},
      {0, -1, 0, 0, Calendar_Error::Invalid_Minute},
      {24, 0, 0, 0, Calendar_Error::Invalid_Hour},
      {-1, 0, 0, 0, Calendar_Error::Invalid_Hour},
      {24, 60, 60, -1, Calendar_Error::Invalid_Hour},
      {0, 60, 60, -1, Calendar_Error::Invalid_Minute},
      {0, 0, 60, -1, Calendar_Error::Invalid_Second},
      {INT64_MAX, 0, 0, 0, Calendar_Error::Invalid_Hour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.hour << ":" << c.minute << ":" << c.second << "." << c.nano);
    EXPECT_EQ(validate_hour_minute_second(c.hour, c.minute, c.second, c.nano), c.error);
  }
}

TEST(ValidateTime, WidensTheNarrowFieldsWithTheirSigns) {
  EXPECT_EQ(validate_time({-1, 0, 0, 0}), Calendar_Error::Invalid_Hour);
  EXPECT_EQ(validate_time({0, 0, 0, INT32_MIN}), Calendar_Error::Invalid_Nano);
  // INT32_MAX is 2147483647, above the largest accepted nanosecond count of 1000000000, which
  // itself still fits in 32 bits.
  EXPECT_EQ(validate_time({0, 0, 0, INT32_MAX}), Calendar_Error::Invalid_Nano);
  EXPECT_EQ(validate_time({23, 59, 59, 1000000000}), Calendar_Error::None);
}

}  // namespace
}  // namespace core::datetime
