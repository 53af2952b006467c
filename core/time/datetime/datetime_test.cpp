/*
 * Checks the calendar arithmetic of datetime.hpp against several independent sources: tables of
 * known answers, std::chrono, day-by-day counting and a slow reference conversion written out
 * here. The reference helpers build on one another, from flooring division through date-to-ordinal
 * up to ordinal-to-date, and the tests run the same inputs through them and through the header.
 * Fixed tables pin the limits and the error codes, while seeded random draws and windows of
 * consecutive ordinals cover the range between. The large loops compare with plain conditions and
 * build a message only on a mismatch, so a passing run does no formatting per date. The last
 * groups cover building dates and times from components and subtracting them, including which
 * error wins when several inputs are bad.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>

#include "core/time/datetime/datetime.hpp"

namespace core::datetime {

// Failure messages print dates as text.
std::ostream& operator<<(std::ostream& out, Date date) {
  // Month and day are int8_t, which a stream would print as characters, so both are widened to int
  // first.
  return out << date.year << "-" << int{date.month} << "-" << int{date.day};
}

namespace {

// ---------------------------------------------------------------------------------------------
// The reference: the calendar as first written, with four flooring divisions by the cycle
// lengths and three date-to-ordinal calls per date. The fast header must agree with it bit for
// bit wherever both are defined.
// ---------------------------------------------------------------------------------------------

Divmod_Result literal_divmod(int64_t x, int64_t y) {
  // C++ division truncates toward zero, so a nonzero remainder whose sign differs from the
  // divisor's means the quotient is one too high. For -1 / 4 it gives 0 rest -1, corrected to -1
  // rest 3. The divisor must not be 0; the callers here pass only positive constants.
  int64_t q = x / y;
  int64_t r = x % y;
  if ((r > 0 && y < 0) || (r < 0 && y > 0)) {
    q -= 1;
    r += y;
  }
  return {q, r};
}

int64_t literal_floor_div(int64_t x, int64_t y) {
  return literal_divmod(x, y).quotient;
}

bool literal_is_leap_year(int64_t year) {
  // Only comparisons with zero are made, so the sign that % gives for negative years does not
  // matter: year 0 and year -400 both count as leap.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Wraps in the middle at the ends of the range, so it sums in unsigned arithmetic.
Ordinal literal_date_to_ordinal(Date date) {
  // Counts the full years before this one. For 1970-01-01, y is 1969: 718685 days of 365-day
  // years, plus 492, minus 19, plus 4 leap days gives 719162, and the day itself makes 719163.
  const int64_t y = date.year - 1;
  uint64_t sum = static_cast<uint64_t>(y) * 365;
  sum += static_cast<uint64_t>(literal_floor_div(y, 4));
  sum -= static_cast<uint64_t>(literal_floor_div(y, 100));
  sum += static_cast<uint64_t>(literal_floor_div(y, 400));
  // Days in the months before this one, as if February had 30: 0 for January, 31 for February, 61
  // for March. The next line takes the 1 or 2 surplus days back from March onward, so March starts
  // after 60 or 59 days.
  sum += static_cast<uint64_t>(literal_floor_div(367 * date.month - 362, 12));
  if (date.month > 2) sum -= literal_is_leap_year(date.year) ? 1 : 2;
  sum += static_cast<uint64_t>(date.day);
  return static_cast<Ordinal>(sum);
}

// Peels off 400-, 100-, 4- and 1-year cycles from a zero-based day count. The first division
// floors, so the remainders after it are never negative, even for ordinals before year 1.
Year_And_Day literal_ordinal_to_year(Ordinal ordinal) {
  const auto [c400, n400] = literal_divmod(ordinal - 1, 146097);
  const auto [c100, n100] = literal_divmod(n400, 36524);
  const auto [c4, n4] = literal_divmod(n100, 1461);
  const auto [c1, n1] = literal_divmod(n4, 365);
  const int64_t year = c400 * 400 + c100 * 100 + c4 * 4 + c1;
  // The last day of a 400- or 4-year cycle is the extra leap day, which yields a fourth century or
  // fourth year that does not exist. Ordinal 1461 gives c1 == 4 and ordinal 146097 gives c100 ==
  // 4; both are day 366 of the year already summed, so no 1 is added.
  if (c1 == 4 || c100 == 4) return {year, 366};
  return {year + 1, n1 + 1};
}

Date literal_ordinal_to_date(Ordinal ordinal) {
  const int64_t year = literal_ordinal_to_year(ordinal).year;
  const int64_t prior = ordinal - literal_date_to_ordinal({year, 1, 1});
  // From March 1 on, the day count is shifted as if February had 30 days, which lets one linear
  // formula find the month. Ordinal 730180 has 60 prior days and a correction of 1, so (61 * 12 +
  // 373) / 367 gives 3, March.
  int64_t correction = 0;
  if (ordinal >= literal_date_to_ordinal({year, 3, 1})) {
    correction = literal_is_leap_year(year) ? 1 : 2;
  }
  const auto month = static_cast<int8_t>(literal_floor_div((prior + correction) * 12 + 373, 367));
  // The day comes from subtracting the ordinal of the month's first day, so it relies on the month
  // found just above.
  const auto day = static_cast<int8_t>(ordinal - literal_date_to_ordinal({year, month, 1}) + 1);
  return {year, month, day};
}

// The day after a valid date, by counting: independent of either conversion.
Date next_day(Date date) {
  // The leap-day condition adds as 0 or 1. The table is indexed by the month number itself, so the
  // month must already be valid.
  const int64_t length = DAYS_IN_MONTH[static_cast<size_t>(date.month)] +
                         (date.month == 2 && literal_is_leap_year(date.year));
  if (date.day < length) return {date.year, date.month, static_cast<int8_t>(date.day + 1)};
  if (date.month < 12) return {date.year, static_cast<int8_t>(date.month + 1), 1};
  return {date.year + 1, 1, 1};
}

// Ordinals from `first` to `last`, both included, that hold no overflow on the way.
template <typename Check>
void for_each_ordinal(Ordinal first, Ordinal last, Check check) {
  // The exit test sits after the check and before the increment, so `last` is visited and never
  // stepped past. `first` must not exceed `last`, or the loop would miss its exit.
  for (Ordinal ordinal = first;; ++ordinal) {
    check(ordinal);
    if (ordinal == last) break;
  }
}

constexpr int64_t WINDOW = 100000;

// Both ends are inclusive: the windows at the range ends hold 100001 ordinals and the one around 0
// holds 200001.
struct Window {
  const char* name;
  Ordinal first, last;
};
constexpr Window WINDOWS[] = {
    {"after MIN_ORD", MIN_ORD, MIN_ORD + WINDOW},
    {"around 0", -WINDOW, WINDOW},
    {"before MAX_ORD", MAX_ORD - WINDOW, MAX_ORD},
};

// ---------------------------------------------------------------------------------------------
// Flooring division
// ---------------------------------------------------------------------------------------------

TEST(Divmod, RoundsTowardNegativeInfinity) {
  struct Case {
    int64_t x, y, quotient, remainder;
  };
  // Covers the sign combinations, exact division and the extremes. 7 / -2 truncates to -3 rest 1,
  // so the floor is -4 rest -1; exact quotients such as -8 / 2 must not be lowered.
  const Case cases[] = {
      {-1, 4, -1, 3},
      {7, -2, -4, -1},
      {-7, 2, -4, 1},
      {7, 2, 3, 1},
      {-7, -2, 3, -1},
      {-8, 2, -4, 0},
      {0, -5, 0, 0},
      {-1, 146097, -1, 146096},
      {INT64_MIN, 1, INT64_MIN, 0},
      {INT64_MIN, 146097, -63131837319417, 89641},
      {INT64_MAX, -1, -INT64_MAX, 0},
      {INT64_MIN, -1, INT64_MIN, 0},  // the one overflowing quotient wraps
      {INT64_MIN, INT64_MAX, -2, INT64_MAX - 1},
      {42, 0, 0, 42},  // no divisor: nothing divided
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " / " << c.y);
    EXPECT_EQ(divmod(c.x, c.y), (Divmod_Result{c.quotient, c.remainder}));
    EXPECT_EQ(floor_div(c.x, c.y), c.quotient);
  }
}

TEST(Divmod, QuotientAndRemainderRebuildTheDividendForRandomPairs) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 100000; ++i) {
    const auto x = static_cast<int64_t>(random());
    // Divisors of every magnitude, both signs.
    const auto y = static_cast<int64_t>(random()) >> (random() % 64);
    // A large right shift can leave 0. The floor condition below cannot hold for a zero divisor,
    // and the table above already covers that case.
    if (y == 0) continue;
    const auto [q, r] = divmod(x, y);
    // The remainder lies between 0 and the divisor, on the divisor's side: the floor.
    const bool floored = y > 0 ? 0 <= r && r < y : y < r && r <= 0;
    // The product is formed in unsigned arithmetic because q * y may lie below INT64_MIN: for
    // INT64_MIN / 146097 the remainder is 89641, so the product is that far below the range.
    // Wrapping also makes INT64_MIN / -1 rebuild correctly.
    const bool rebuilds =
        static_cast<uint64_t>(q) * static_cast<uint64_t>(y) + static_cast<uint64_t>(r) ==
        static_cast<uint64_t>(x);
    if (!floored || !rebuilds) FAIL() << x << " / " << y << " gives " << q << " rest " << r;
  }
}

// ---------------------------------------------------------------------------------------------
// Dates and ordinals
// ---------------------------------------------------------------------------------------------

TEST(DateToOrdinal, KnownDates) {
  struct Case {
    Date date;
    Ordinal ordinal;
    Calendar_Error error;
  };
  // Year 0 exists and is leap, so it starts at -365 and ends at 0. Failed conversions also carry
  // ordinal 0, the same as the valid 0-12-31, so only the error field tells them apart.
  const Case cases[] = {
      {{1, 1, 1}, 1, Calendar_Error::None},
      {{0, 12, 31}, 0, Calendar_Error::None},
      {{0, 1, 1}, -365, Calendar_Error::None},
      {{-1, 12, 31}, -366, Calendar_Error::None},
      {{1970, 1, 1}, 719163, Calendar_Error::None},
      {{2000, 2, 29}, 730179, Calendar_Error::None},
      {{400, 12, 31}, 146097, Calendar_Error::None},
      {MIN_DATE, MIN_ORD, Calendar_Error::None},
      {MAX_DATE, MAX_ORD, Calendar_Error::None},
      {{2023, 2, 29}, 0, Calendar_Error::Invalid_Day},
      {{2023, 13, 1}, 0, Calendar_Error::Invalid_Month},
      {{MAX_DATE.year + 1, 1, 1}, 0, Calendar_Error::Invalid_Year},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date);
    EXPECT_EQ(date_to_ordinal(c.date), (Ordinal_Result{c.ordinal, c.error}));
    // The unchecked conversion is tried only on dates the checked one should accept.
    if (c.error == Calendar_Error::None) {
      EXPECT_EQ(unsafe_date_to_ordinal(c.date), c.ordinal);
    }
  }
}

TEST(OrdinalToDate, KnownOrdinals) {
  struct Case {
    Ordinal ordinal;
    Date date;
    int64_t day_of_year;
  };
  // Ordinals 0, 1461 and 146097 are the 366th days that close a leap year, a 4-year cycle and a
  // 400-year cycle; 146098 shows the next cycle starting on day 1.
  const Case cases[] = {
      {1, {1, 1, 1}, 1},         {0, {0, 12, 31}, 366},       {-365, {0, 1, 1}, 1},
      {-366, {-1, 12, 31}, 365}, {1461, {4, 12, 31}, 366},    {146097, {400, 12, 31}, 366},
      {146098, {401, 1, 1}, 1},  {730179, {2000, 2, 29}, 60}, {730180, {2000, 3, 1}, 61},
      {MIN_ORD, MIN_DATE, 1},    {MAX_ORD, MAX_DATE, 366},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordinal);
    EXPECT_EQ(unsafe_ordinal_to_date(c.ordinal), c.date);
    EXPECT_EQ(unsafe_ordinal_to_year(c.ordinal), (Year_And_Day{c.date.year, c.day_of_year}));
  }
}

TEST(OrdinalToDate, RangeEndsRoundTrip) {
  EXPECT_EQ(unsafe_ordinal_to_date(unsafe_date_to_ordinal(MIN_DATE)), MIN_DATE);
  EXPECT_EQ(unsafe_date_to_ordinal(unsafe_ordinal_to_date(MIN_ORD)), MIN_ORD);
  EXPECT_EQ(unsafe_ordinal_to_date(unsafe_date_to_ordinal(MAX_DATE)), MAX_DATE);
  EXPECT_EQ(unsafe_date_to_ordinal(unsafe_ordinal_to_date(MAX_ORD)), MAX_ORD);
}

// std::chrono counts days from 1970-01-01 over years -32767 to 32767. It gives the count of the
// first and the last day of every month; the days between are consecutive by its definition.
TEST(OrdinalToDate, AgreesWithChronoOnEveryDayOfItsRange) {
  using namespace std::chrono;
  // Ordinal of 1970-01-01, where the chrono count is 0; adding it turns chrono day counts into
  // ordinals.
  constexpr Ordinal EPOCH = 719163;
  for (int y = -32767; y <= 32767; ++y) {
    const Ordinal january_first =
        sys_days{year{y} / January / 1}.time_since_epoch().count() + EPOCH;
    for (unsigned m = 1; m <= 12; ++m) {
      const year_month_day_last last{year{y}, month_day_last{month{m}}};
      const Ordinal first_ordinal =
          sys_days{year{y} / month{m} / 1}.time_since_epoch().count() + EPOCH;
      for (unsigned d = 1; d <= unsigned{last.day()}; ++d) {
        const Date date{y, static_cast<int8_t>(m), static_cast<int8_t>(d)};
        const Ordinal ordinal = first_ordinal + d - 1;
        // Day of the year, counted from 1: 2000-03-01 is 730180 and January 1 is 730120, which
        // gives 61.
        const Year_And_Day year_and_day{y, ordinal - january_first + 1};
        if (unsafe_date_to_ordinal(date) != ordinal || unsafe_ordinal_to_date(ordinal) != date ||
            unsafe_ordinal_to_year(ordinal) != year_and_day) {
          FAIL() << date << " is ordinal " << ordinal << " by chrono; got "
                 << unsafe_date_to_ordinal(date) << ", and back " << unsafe_ordinal_to_date(ordinal)
                 << " day " << unsafe_ordinal_to_year(ordinal).day_of_year;
        }
      }
    }
  }
}

TEST(OrdinalToDate, RandomOrdinalsRoundTripAndAgreeWithTheReference) {
  std::mt19937_64 random(2);
  std::uniform_int_distribution<Ordinal> ordinals(MIN_ORD, MAX_ORD);
  for (int i = 0; i < 1000000; ++i) {
    const Ordinal ordinal = ordinals(random);
    const Date date = unsafe_ordinal_to_date(ordinal);
    // Validation is checked as well as the round trip, because a malformed date could still
    // convert back to the same ordinal.
    if (validate_date(date) != Calendar_Error::None || unsafe_date_to_ordinal(date) != ordinal) {
      FAIL() << ordinal << " gives " << date << ", which gives " << unsafe_date_to_ordinal(date);
    }
    // The reference is slower; every tenth ordinal is plenty.
    if (i % 10 == 0 && (date != literal_ordinal_to_date(ordinal) ||
                        unsafe_ordinal_to_year(ordinal) != literal_ordinal_to_year(ordinal))) {
      FAIL() << ordinal << " gives " << date << ", the reference "
             << literal_ordinal_to_date(ordinal);
    }
  }
}

// The century of a day is a flooring division whose quotient steps on March 1 of every year
// divisible by 100: the last day before it and March 1 itself, across the whole range.
TEST(OrdinalToDate, CenturyStepsAcrossTheRangeRoundTrip) {
  // Dividing first keeps century * 100 within the year range at both ends, so the multiplication
  // below cannot overflow.
  const int64_t last_century = MAX_DATE.year / 100;
  std::mt19937_64 random(9);
  std::uniform_int_distribution<int64_t> centuries(-last_century, last_century);
  for (int i = 0; i < 300000; ++i) {
    // Every tenth from the ends and around 0, the others anywhere.
    const int64_t century = i % 10 == 1   ? -last_century + i / 10
                            : i % 10 == 2 ? last_century - i / 10
                            : i % 10 == 3 ? i / 10 - 15000
                                          : centuries(random);
    // Three draws in ten are systematic: i / 10 runs from 0 to 29999, walking inward from each end
    // and from century -15000 to 14999 around 0.
    const int64_t year = century * 100;
    const Date march_first{year, 3, 1};
    // Only centuries divisible by 400 have a February 29: 2000 does, 1900 does not.
    const Date day_before{year, 2, static_cast<int8_t>(literal_is_leap_year(year) ? 29 : 28)};
    for (const Date date : {day_before, march_first}) {
      // The expected ordinal comes from the reference, so two conversions that are wrong in
      // matching ways still fail.
      const Ordinal ordinal = literal_date_to_ordinal(date);
      if (unsafe_date_to_ordinal(date) != ordinal || unsafe_ordinal_to_date(ordinal) != date) {
        FAIL() << date << " is ordinal " << ordinal << "; got " << unsafe_date_to_ordinal(date)
               << ", and back " << unsafe_ordinal_to_date(ordinal);
      }
    }
  }
}

TEST(DateToOrdinal, RandomValidDatesAgreeWithTheReference) {
  std::mt19937_64 random(3);
  std::uniform_int_distribution<int64_t> years(MIN_DATE.year, MAX_DATE.year);
  // Months and days are drawn as int and then narrowed, since the standard distribution does not
  // support int8_t.
  std::uniform_int_distribution<int> months(1, 12);
  for (int i = 0; i < 200000; ++i) {
    const int64_t year = years(random);
    const auto month = static_cast<int8_t>(months(random));
    const int length =
        DAYS_IN_MONTH[static_cast<size_t>(month)] + (month == 2 && literal_is_leap_year(year));
    // The upper limit depends on the year and month just drawn, so the distribution is made afresh
    // for each date.
    const auto day = static_cast<int8_t>(std::uniform_int_distribution<int>(1, length)(random));
    const Date date{year, month, day};
    if (unsafe_date_to_ordinal(date) != literal_date_to_ordinal(date)) {
      FAIL() << date << " gives " << unsafe_date_to_ordinal(date) << ", the reference "
             << literal_date_to_ordinal(date);
    }
  }
}

TEST(OrdinalToDate, WindowsAtTheEndsAndAroundZeroRoundTripAgreeAndRunConsecutively) {
  for (const Window& window : WINDOWS) {
    SCOPED_TRACE(window.name);
    // The chain starts from the header's own answer; the reference comparison in the loop is what
    // ties this first date to an independent value.
    Date expected = unsafe_ordinal_to_date(window.first);
    for_each_ordinal(window.first, window.last, [&](Ordinal ordinal) {
      const Date date = unsafe_ordinal_to_date(ordinal);
      if (date != expected || unsafe_date_to_ordinal(date) != ordinal ||
          date != literal_ordinal_to_date(ordinal) ||
          unsafe_ordinal_to_year(ordinal) != literal_ordinal_to_year(ordinal) ||
          literal_date_to_ordinal(date) != ordinal) {
        ADD_FAILURE() << ordinal << " gives " << date << ", expected " << expected
                      << ", the reference " << literal_ordinal_to_date(ordinal);
      }
      // Steps from the date just returned, so one wrong date can also flag its successor, after
      // which the chain recovers. The value computed after the last ordinal is never compared.
      expected = next_day(date);
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

TEST(ComponentsToDatetime, ValidatesTheDateFirstAndZeroFillsFailures) {
  struct Case {
    int64_t year, month, day, hour, minute, second, nano;
    Date_Time_Result result;
  };
  // Nanoseconds are accepted up to and including 1000000000 and rejected one above. February 30 at
  // hour 25 is wrong twice and must report the day, and failures must carry a zeroed date and
  // time.
  const Case cases[] = {
      {2024,
       2,
       29,
       23,
       59,
       59,
       999999999,
       {{{2024, 2, 29}, {23, 59, 59, 999999999}}, Calendar_Error::None}},
      {2024,
       2,
       29,
       23,
       59,
       59,
       1000000000,
       {{{2024, 2, 29}, {23, 59, 59, 1000000000}}, Calendar_Error::None}},
      {MIN_DATE.year, 1, 1, 0, 0, 0, 0, {{MIN_DATE, {}}, Calendar_Error::None}},
      {2024, 2, 30, 25, 0, 0, 0, {{}, Calendar_Error::Invalid_Day}},
      {2024, 2, 29, 24, 0, 0, 0, {{}, Calendar_Error::Invalid_Hour}},
      {2024, 2, 29, -1, 0, 0, 0, {{}, Calendar_Error::Invalid_Hour}},
      {2024, 2, 29, 0, 60, 0, 0, {{}, Calendar_Error::Invalid_Minute}},
      {2024, 2, 29, 0, 0, 60, 0, {{}, Calendar_Error::Invalid_Second}},
      {2024, 2, 29, 0, 0, 0, -1, {{}, Calendar_Error::Invalid_Nano}},
      {2024, 2, 29, 0, 0, 0, 1000000001, {{}, Calendar_Error::Invalid_Nano}},
      {2024, 0, 1, 0, 0, 0, 0, {{}, Calendar_Error::Invalid_Month}},
      {MAX_DATE.year + 1, 1, 1, 0, 0, 0, 0, {{}, Calendar_Error::Invalid_Year}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << ":" << c.second << "." << c.nano);
    EXPECT_EQ(components_to_datetime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nano),
              c.result);
  }
}

TEST(ComponentsToDate, NarrowsOnlyAfterValidating) {
  // 256 + 1 would narrow to a valid month 1 if the check came after the narrowing.
  EXPECT_EQ(components_to_date(2024, 257, 1), (Date_Result{{}, Calendar_Error::Invalid_Month}));
  // 257 keeps 1 in its low 8 bits, 256 keeps 0 and 2^32 + 1 keeps 1 in its low 32, so each would
  // look valid if it were cut to that width before the check.
  EXPECT_EQ(components_to_date(2024, 1, 257), (Date_Result{{}, Calendar_Error::Invalid_Day}));
  EXPECT_EQ(components_to_time(256, 0, 0, 0),
            (Time_Of_Day_Result{{}, Calendar_Error::Invalid_Hour}));
  EXPECT_EQ(components_to_time(0, 0, 0, (int64_t{1} << 32) + 1),
            (Time_Of_Day_Result{{}, Calendar_Error::Invalid_Nano}));
}

// ---------------------------------------------------------------------------------------------
// Differences
// ---------------------------------------------------------------------------------------------

TEST(SubtractDatetimes, FieldWiseDifferencesAndErrorsInArgumentOrder) {
  const Date_Time noon_first{{1970, 1, 1}, {12, 0, 0, 0}};
  const Date_Time midnight_second{{1970, 1, 2}, {0, 0, 0, 0}};
  const Date_Time bad_date{{2023, 2, 29}, {}};
  const Date_Time bad_hour{{2023, 2, 28}, {24, 0, 0, 0}};
  const Date_Time bad_nano{{2023, 2, 28}, {0, 0, 0, -1}};
  struct Case {
    const char* name;
    Date_Time a, b;
    Delta_Result result;
  };
  // Days, seconds and nanoseconds are subtracted separately with no carry between them. From noon
  // to the next midnight is 1 day and -43200 seconds, not 43200 seconds, and a full 1000000000
  // nanoseconds stays as it is. Both dates are checked before either time, and then the first time
  // before the second.
  const Case cases[] = {
      {"later minus earlier", midnight_second, noon_first, {{1, -43200, 0}, Calendar_Error::None}},
      {"earlier minus later", noon_first, midnight_second, {{-1, 43200, 0}, Calendar_Error::None}},
      {"equal", noon_first, noon_first, {{0, 0, 0}, Calendar_Error::None}},
      {"nanos apart",
       {{2000, 1, 1}, {23, 59, 59, 1000000000}},
       {{2000, 1, 1}, {0, 0, 0, 0}},
       {{0, 86399, 1000000000}, Calendar_Error::None}},
      {"bad second date", noon_first, bad_date, {{}, Calendar_Error::Invalid_Day}},
      {"bad first hour", bad_hour, noon_first, {{}, Calendar_Error::Invalid_Hour}},
      {"dates before times", bad_hour, bad_date, {{}, Calendar_Error::Invalid_Day}},
      {"first time before second", bad_hour, bad_nano, {{}, Calendar_Error::Invalid_Hour}},
      {"bad second nano", noon_first, bad_nano, {{}, Calendar_Error::Invalid_Nano}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subtract_datetimes(c.a, c.b), c.result);
  }
}

// Ordinals more than 2^63 apart have no 64-bit difference.
TEST(SubtractDatetimes, DatesTooFarApartForADayCountAreAnInvalidYear) {
  const Delta_Result out_of_range{{}, Calendar_Error::Invalid_Year};
  const Date_Time epoch{{1970, 1, 1}, {}};
  EXPECT_EQ(subtract_datetimes({MAX_DATE, {}}, {MIN_DATE, {}}), out_of_range);
  EXPECT_EQ(subtract_datetimes({MIN_DATE, {}}, {MAX_DATE, {}}), out_of_range);
  // Valid dates on both sides can still fail: subtracting the epoch's positive ordinal from
  // MIN_ORD falls below INT64_MIN, while the same subtraction from MAX_ORD fits.
  EXPECT_EQ(subtract_datetimes({MIN_DATE, {}}, epoch), out_of_range);
  EXPECT_EQ(subtract_datetimes({MAX_DATE, {}}, epoch),
            (Delta_Result{{MAX_ORD - 719163, 0, 0}, Calendar_Error::None}));
  // MAX_ORD lies 938 below INT64_MAX: ordinal -938 is the farthest that still fits.
  EXPECT_EQ(subtract_datetimes({MAX_DATE, {}}, {unsafe_ordinal_to_date(-938), {}}),
            (Delta_Result{{INT64_MAX, 0, 0}, Calendar_Error::None}));
  // One day further makes the difference INT64_MAX + 1, so this and the case above pin the limit
  // from both sides.
  EXPECT_EQ(subtract_datetimes({MAX_DATE, {}}, {unsafe_ordinal_to_date(-939), {}}), out_of_range);
}

}  // namespace
}  // namespace core::datetime
