#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>

#include "core/time/datetime/datetime.hpp"

namespace core::datetime {

// Failure messages print the records as text.
std::ostream& operator<<(std::ostream& out, Date date) {
  return out << date.year << "-" << int{date.month} << "-" << int{date.day};
}
std::ostream& operator<<(std::ostream& out, Iso_Week_Date week) {
  return out << week.year << "-W" << int{week.week} << "-" << static_cast<int64_t>(week.weekday);
}

namespace {

namespace chr = std::chrono;

constexpr Ordinal ORDINAL_OF_1970_01_01 = 719163;

// The ISO week of a day by std::chrono: the Thursday of its week names the year, and the weeks
// are counted from that year's first Thursday.
Iso_Week_Date chrono_iso_week(chr::sys_days day) {
  const unsigned weekday = chr::weekday{day}.iso_encoding();
  const chr::sys_days thursday = day + chr::days{4 - static_cast<int>(weekday)};
  const chr::year year = chr::year_month_day{thursday}.year();
  const auto week = (thursday - chr::sys_days{year / chr::January / 1}).count() / 7 + 1;
  return {int{year}, static_cast<int8_t>(week), Weekday{weekday}};
}

// Every day of the years std::chrono holds: the day of the week, the day of the year and the
// ISO week against chrono's, and the ISO week back to the date.
TEST(WeekDates, EveryDayOfChronosYearsAgreesWithChrono) {
  const chr::sys_days first{chr::year{-32767} / chr::January / 1};
  const chr::sys_days last{chr::year{32767} / chr::December / 31};
  for (chr::sys_days day = first; day <= last; day += chr::days{1}) {
    const chr::year_month_day ymd{day};
    const Date date{int{ymd.year()}, static_cast<int8_t>(unsigned{ymd.month()}),
                    static_cast<int8_t>(unsigned{ymd.day()})};
    const Ordinal ordinal = day.time_since_epoch().count() + ORDINAL_OF_1970_01_01;
    const Weekday weekday{chr::weekday{day}.iso_encoding()};
    const Iso_Week_Date week = chrono_iso_week(day);
    const int64_t day_of_the_year =
        (day - chr::sys_days{ymd.year() / chr::January / 1}).count() + 1;

    const Iso_Week_Result ours = date_to_iso_week(date);
    const Date_Result back =
        iso_week_to_date(ours.week.year, ours.week.week, static_cast<int64_t>(ours.week.weekday));
    if (unsafe_ordinal_to_weekday(ordinal) != weekday ||
        day_of_week(date) != Weekday_Result{weekday, Calendar_Error::None} ||
        day_of_year(date) != Day_Of_Year_Result{day_of_the_year, Calendar_Error::None} ||
        ours != Iso_Week_Result{week, Calendar_Error::None} ||
        back != Date_Result{date, Calendar_Error::None} ||
        week_date(date) !=
            Week_Date_Result{{week.year, week.week, weekday, static_cast<int16_t>(day_of_the_year)},
                             Calendar_Error::None}) {
      ADD_FAILURE() << date << ": weekday " << static_cast<int64_t>(day_of_week(date).weekday)
                    << ", day " << day_of_year(date).day_of_year << ", week " << ours.week
                    << " back to " << back.date << "; chrono " << week << ", day "
                    << day_of_the_year;
      return;
    }
  }
}

// The first and last thousand days of the calendar: consecutive days step through the weekdays
// and the weeks, and every week date reads back, although the week-numbering years of the very
// first and last days lie outside the calendar's years.
TEST(WeekDates, TheEndsOfTheCalendarStepAndReadBack) {
  for (const Ordinal start : {MIN_ORD, MAX_ORD - 999}) {
    SCOPED_TRACE(start);
    Iso_Week_Date previous = date_to_iso_week(unsafe_ordinal_to_date(start)).week;
    for (Ordinal ordinal = start + 1; ordinal < start + 1000; ++ordinal) {
      const Date date = unsafe_ordinal_to_date(ordinal);
      const auto [week, error] = date_to_iso_week(date);
      ASSERT_EQ(error, Calendar_Error::None) << date;
      const auto weekday = static_cast<int64_t>(week.weekday);
      ASSERT_EQ(weekday, static_cast<int64_t>(previous.weekday) % 7 + 1) << date;
      // The day of the week from the date's fields agrees with that of its ordinal.
      ASSERT_EQ(day_of_week(date).weekday, unsafe_ordinal_to_weekday(ordinal)) << date;
      if (weekday == 1) {
        const bool new_year = week.week == 1;
        ASSERT_EQ(week.year, previous.year + new_year) << date;
        if (!new_year) {
          ASSERT_EQ(week.week, previous.week + 1) << date;
        }
      } else {
        ASSERT_EQ(week, (Iso_Week_Date{previous.year, previous.week, week.weekday})) << date;
      }
      ASSERT_EQ(iso_week_to_date(week.year, week.week, weekday),
                (Date_Result{date, Calendar_Error::None}))
          << week;
      previous = week;
    }
  }
  EXPECT_EQ(date_to_iso_week(MIN_DATE).week.year, MIN_DATE.year - 1);
  EXPECT_EQ(date_to_iso_week(MAX_DATE).week.year, MAX_DATE.year);
}

// The turns of the year where the week-numbering year and the calendar year part, by Python's
// date.isocalendar() and timetuple().tm_yday (scripts/tables/week_turns.py).
TEST(WeekDates, TheTurnsOfTheYear) {
  struct Case {
    Date date;
    Week_Date expected;
  };
  const Case cases[] = {
      // 2004, a leap year that starts on a Thursday, has 53 weeks; its last day is in the 53rd.
      {{2004, 12, 31}, {2004, 53, Weekday::Friday, 366}},
      {{2005, 1, 1}, {2004, 53, Weekday::Saturday, 1}},
      {{2005, 1, 3}, {2005, 1, Weekday::Monday, 3}},
      // 2009, a common year that starts on a Thursday.
      {{2009, 12, 31}, {2009, 53, Weekday::Thursday, 365}},
      {{2010, 1, 3}, {2009, 53, Weekday::Sunday, 3}},
      // December days in week 1 of the next year.
      {{2019, 12, 30}, {2020, 1, Weekday::Monday, 364}},
      {{2024, 12, 30}, {2025, 1, Weekday::Monday, 365}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date);
    const Week_Date& w = c.expected;
    EXPECT_EQ(week_date(c.date), (Week_Date_Result{w, Calendar_Error::None}));
    EXPECT_EQ(date_to_iso_week(c.date),
              (Iso_Week_Result{{w.iso_year, w.week, w.weekday}, Calendar_Error::None}));
  }
  EXPECT_EQ(week_date({2021, 2, 29}), (Week_Date_Result{{}, Calendar_Error::Invalid_Day}));
  EXPECT_EQ(week_date({MAX_DATE.year + 1, 1, 1}),
            (Week_Date_Result{{}, Calendar_Error::Invalid_Year}));
}

TEST(WeekDates, InvalidInputsReportTheFirstFailure) {
  struct Case {
    int64_t year, week, weekday;
    Calendar_Error error;
  };
  const Case cases[] = {
      {2020, 53, 7, Calendar_Error::None},           // 2020 is long
      {2021, 53, 1, Calendar_Error::Invalid_Month},  // 2021 has 52 weeks
      {2021, 0, 1, Calendar_Error::Invalid_Month},
      {2021, 1, 0, Calendar_Error::Invalid_Day},
      {2021, 1, 8, Calendar_Error::Invalid_Day},
      {2021, 54, 8, Calendar_Error::Invalid_Month},  // the week is checked first
      {MAX_DATE.year + 2, 1, 1, Calendar_Error::Invalid_Year},
      {MIN_DATE.year - 2, 1, 1, Calendar_Error::Invalid_Year},
      {INT64_MIN, 1, 1, Calendar_Error::Invalid_Year},
      {INT64_MAX, 1, 1, Calendar_Error::Invalid_Year},
      // The week-numbering year before the first: only its last days are in the calendar.
      {MIN_DATE.year - 1, 1, 1, Calendar_Error::Invalid_Year},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-W" << c.week << "-" << c.weekday);
    EXPECT_EQ(iso_week_to_date(c.year, c.week, c.weekday).error, c.error);
    if (c.error != Calendar_Error::None) {
      EXPECT_EQ(iso_week_to_date(c.year, c.week, c.weekday).date, Date{});
    }
  }
  EXPECT_EQ(date_to_iso_week({2021, 2, 29}), (Iso_Week_Result{{}, Calendar_Error::Invalid_Day}));
  EXPECT_EQ(day_of_year({MAX_DATE.year + 1, 1, 1}),
            (Day_Of_Year_Result{0, Calendar_Error::Invalid_Year}));
  EXPECT_EQ(day_of_week({2021, 13, 1}), (Weekday_Result{Weekday{}, Calendar_Error::Invalid_Month}));
}

}  // namespace
}  // namespace core::datetime
