/*
 * Checks the conversions between a 64-bit nanosecond instant and calendar components, in both
 * directions. Expected values come from three sources: hand-written tables for the edges of the
 * range, std::chrono, and a long-hand calendar calculation kept here as a reference. The helpers
 * at the top compute those references; the tests below feed the same input to a helper and to the
 * library and compare the results. The random tests use fixed seeds and share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>

#include "core/time/time.hpp"

namespace core::time {

// Failure messages print the views as text.
std::ostream& operator<<(std::ostream& out, Year_Month_Day date) {
  // The cast prints the month as a number. Nothing is padded, so the epoch's date reads 1970-1-1.
  return out << date.year << "-" << static_cast<int64_t>(date.month) << "-" << date.day;
}
std::ostream& operator<<(std::ostream& out, Hour_Minute_Second clock) {
  return out << clock.hour << ":" << clock.minute << ":" << clock.second;
}

namespace {

constexpr int64_t NANOS_PER_SECOND = 1000000000;
// The absolute second at which 1970 begins. Absolute seconds are unsigned and start far enough
// back that instants before 1970 are still positive.
constexpr uint64_t ABSOLUTE_UNIX_EPOCH = 9223372028715321600;

// The views by std::chrono, from the whole second that contains the instant.
struct Chrono_View {
  Year_Month_Day date;
  Hour_Minute_Second clock;
};

Chrono_View chrono_view(int64_t nsec) {
  using namespace std::chrono;
  // floor rounds towards the past, where duration_cast would round towards zero. For -1 ns it
  // gives second -1, which is 23:59:59 on 31 December 1969; rounding towards zero would give
  // midnight of 1 January 1970.
  const sys_seconds second = floor<seconds>(sys_time<nanoseconds>{nanoseconds{nsec}});
  const sys_days day = floor<days>(second);
  const year_month_day ymd{day};
  // The day was floored too, so this difference lies between 0 and 86399 also before 1970: second
  // -1 minus day -1 (second -86400) leaves 86399.
  const hh_mm_ss<seconds> clock{second - day};
  return {{int{ymd.year()}, Month{unsigned{ymd.month()}}, unsigned{ymd.day()}},
          {clock.hours().count(), clock.minutes().count(), clock.seconds().count()}};
}

// The nanoseconds of the components by std::chrono, exactly: no 64-bit limit applies.
__int128 chrono_nanoseconds(int y, unsigned m, unsigned d, int64_t hour, int64_t minute,
                            int64_t second, int64_t nsec) {
  using namespace std::chrono;
  const int64_t days_since_epoch = sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
  // The first factor is 128 bits wide, which widens the sum and the product with it. Years just
  // past the range of Time therefore give their true value, and the caller can test whether it
  // fits.
  return (__int128{days_since_epoch} * 86400 + hour * 3600 + minute * 60 + second) *
             NANOS_PER_SECOND +
         nsec;
}

// The calendar date of an absolute second as first written: four unsigned divisions by the cycle
// lengths and a month found from the table of days before each month.
Year_Month_Day literal_abs_date(uint64_t absolute_seconds) {
  uint64_t d = absolute_seconds / 86400;
  uint64_t n = d / 146097;
  uint64_t y = 400 * n;
  // The base year is one more than a multiple of 400, so the long year comes last in each cycle of
  // 400 or 4 years. That is what makes the plain divisions below work.
  d -= 146097 * n;
  n = d / 36524;
  // Keeps the last day of a 400-year cycle in its fourth century. Day 146096 divided by 36524
  // gives 4, and 4 - 4 / 4 makes it 3; the quotients 0 to 3 are unchanged.
  n -= n / 4;
  y += 100 * n;
  d -= 36524 * n;
  n = d / 1461;
  y += 4 * n;
  d -= 1461 * n;
  n = d / 365;
  // The same correction for the leap day that ends a 4-year cycle: day 1460 divided by 365 gives
  // 4, which becomes 3, leaving day 365 of that year.
  n -= n / 4;
  y += n;
  d -= 365 * n;
  const int64_t year = static_cast<int64_t>(y) - 292277022399;
  auto day = static_cast<int64_t>(d);
  // Days count from 0, so day 59 of a leap year is 29 February. It returns at once, and later days
  // move back by one to fit the table, which is for a common year.
  if (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) {
    if (day == 59) return {year, Month::February, 29};
    if (day > 59) day -= 1;
  }
  // Months have at most 31 days, so this guess is never too high, and it is at most one too low.
  // Day 59 of a common year gives 1 (February); the table's end for February is 59, so the step
  // below moves on to March, day 1. Day 364 gives 11 and reads entry 12 of the table.
  int64_t month = day / 31;
  const int64_t end = days_before[static_cast<size_t>(month + 1)];
  int64_t begin = days_before[static_cast<size_t>(month)];
  if (day >= end) {
    month += 1;
    begin = end;
  }
  return {year, Month{month + 1}, day - begin + 1};
}

// ---------------------------------------------------------------------------------------------
// Components to instants
// ---------------------------------------------------------------------------------------------

TEST(ComponentsToTime, KnownInstantsAndTheEdgesOfTheRange) {
  struct Case {
    int64_t year, month, day, hour, minute, second, nsec;
    Time_Result result;
  };
  const Time_Result fails{};
  // The earliest instant is the delicate one. Its whole second, -9223372037, is already below the
  // 64-bit range once multiplied by 1000000000; only adding 145224192 ns brings it back to
  // INT64_MIN. One nanosecond less must fail. The rows also fix that 1000000000 ns is accepted and
  // carries into the next second, while second 60 is refused.
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0, {{0}, true}},
      {1969, 12, 31, 23, 59, 59, 999999999, {{-1}, true}},
      {1969, 12, 31, 23, 59, 59, 1000000000, {{0}, true}},  // the next midnight
      {1985, 4, 12, 23, 20, 50, 520000000, {{482196050520000000}, true}},
      {2262, 4, 11, 23, 47, 16, 854775807, {{INT64_MAX}, true}},
      {2262, 4, 11, 23, 47, 16, 854775808, fails},
      {1677, 9, 21, 0, 12, 43, 145224192, {{INT64_MIN}, true}},
      {1677, 9, 21, 0, 12, 43, 145224191, fails},
      {1677, 9, 20, 23, 59, 59, 999999999, fails},
      {2262, 4, 12, 0, 0, 0, 0, fails},
      {0, 1, 1, 0, 0, 0, 0, fails},
      {9999, 12, 31, 23, 59, 59, 0, fails},
      {core::datetime::MAX_DATE.year, 12, 31, 0, 0, 0, 0, fails},
      {core::datetime::MIN_DATE.year, 1, 1, 0, 0, 0, 0, fails},
      {2023, 2, 29, 0, 0, 0, 0, fails},
      {2023, 1, 1, 0, 0, 60, 0, fails},
      {2023, 1, 1, 0, 0, 0, -1, fails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << ":" << c.second << "." << c.nsec);
    EXPECT_EQ(components_to_time(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nsec),
              c.result);
  }
}

TEST(ComponentsToTime, RandomComponentsAgreeWithChronoAndFailExactlyOutsideTheRange) {
  std::mt19937_64 random(4);
  // Time runs from September 1677 to April 2262, so these years reach past it on both sides.
  std::uniform_int_distribution<int> years(1676, 2263);
  std::uniform_int_distribution<unsigned> months(1, 12);
  // The bounds are inclusive, so nanos can draw 1000000000, the full second that carries.
  std::uniform_int_distribution<int64_t> hours(0, 23), sixty(0, 59), nanos(0, 1000000000);
  int in_range = 0, out_of_range = 0;
  for (int i = 0; i < 300000; ++i) {
    const int year = years(random);
    const unsigned month = months(random);
    // The month's real last day keeps each drawn date valid, so that a failure can only mean that
    // the instant is out of range.
    const unsigned last = unsigned{std::chrono::year_month_day_last{
        std::chrono::year{year},
        std::chrono::month_day_last{
            std::chrono::month{month}}}.day()};
    const unsigned day = std::uniform_int_distribution<unsigned>(1, last)(random);
    const int64_t hour = hours(random), minute = sixty(random), second = sixty(random);
    const int64_t nsec = nanos(random);
    const __int128 expected = chrono_nanoseconds(year, month, day, hour, minute, second, nsec);
    // Decided in 128 bits, before the cast to 64 bits below, which is made only when the value
    // fits.
    const bool fits = expected >= INT64_MIN && expected <= INT64_MAX;
    (fits ? in_range : out_of_range) += 1;
    const Time_Result result = components_to_time(year, month, day, hour, minute, second, nsec);
    const Time_Result wanted =
        fits ? Time_Result{{static_cast<int64_t>(expected)}, true} : Time_Result{};
    // A plain comparison builds the message only on a mismatch, and FAIL leaves the test, so one
    // bad conversion gives one report.
    if (result != wanted) {
      FAIL() << year << "-" << month << "-" << day << " " << hour << ":" << minute << ":" << second
             << "." << nsec << " gives " << result.time._nsec << " " << result.ok;
    }
  }
  // The years on either side of the range make sure that both outcomes were exercised.
  EXPECT_GT(in_range, 0);
  EXPECT_GT(out_of_range, 0);
}

TEST(CompoundToTime, FailsForInvalidDateTimesAndForDatesBeyondADayCountFromTheEpoch) {
  const Time_Result fails{};
  EXPECT_EQ(compound_to_time({{2023, 2, 29}, {}}), fails);
  EXPECT_EQ(compound_to_time({{2023, 2, 28}, {0, 0, 0, -1}}), fails);
  // MIN_DATE's distance from 1970 does not fit 64-bit days: an error, not a wrapped instant.
  EXPECT_EQ(compound_to_time({core::datetime::MIN_DATE, {}}), fails);
  // The last date with a full second of nanoseconds at 23:59:59 would carry into the day after it.
  EXPECT_EQ(compound_to_time({core::datetime::MAX_DATE, {23, 59, 59, 1000000000}}), fails);
  EXPECT_EQ(compound_to_time({{1985, 4, 12}, {23, 20, 50, 520000000}}),
            (Time_Result{{482196050520000000}, true}));
}

// ---------------------------------------------------------------------------------------------
// The calendar views
// ---------------------------------------------------------------------------------------------

TEST(Views, KnownInstantsReadAsTheWholeSecondThatContainsThem) {
  constexpr int64_t NOON = 12 * 3600 * NANOS_PER_SECOND;
  struct Case {
    int64_t nsec;
    Year_Month_Day date;
    Hour_Minute_Second clock;
  };
  // The century rows start at noon and add one day: 2000 has a 29 February and moves from it to 1
  // March, while 2100 goes straight from 28 February to 1 March.
  const Case cases[] = {
      {0, {1970, Month::January, 1}, {0, 0, 0}},
      {999999999, {1970, Month::January, 1}, {0, 0, 0}},
      {-1, {1969, Month::December, 31}, {23, 59, 59}},
      {-NANOS_PER_SECOND, {1969, Month::December, 31}, {23, 59, 59}},
      {-NANOS_PER_SECOND - 1, {1969, Month::December, 31}, {23, 59, 58}},
      {INT64_MAX, {2262, Month::April, 11}, {23, 47, 16}},
      {INT64_MIN, {1677, Month::September, 21}, {0, 12, 43}},
      {951825600 * NANOS_PER_SECOND, {2000, Month::February, 29}, {12, 0, 0}},
      {951825600 * NANOS_PER_SECOND + 86400 * NANOS_PER_SECOND,
       {2000, Month::March, 1},
       {12, 0, 0}},
      {4107499200 * NANOS_PER_SECOND, {2100, Month::February, 28}, {12, 0, 0}},
      {4107499200 * NANOS_PER_SECOND + 86400 * NANOS_PER_SECOND,
       {2100, Month::March, 1},
       {12, 0, 0}},
      {-2208988800 * NANOS_PER_SECOND + NOON, {1900, Month::January, 1}, {12, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nsec);
    EXPECT_EQ(date({c.nsec}), c.date);
    EXPECT_EQ(clock_from_time({c.nsec}), c.clock);
  }
}

TEST(Views, AbsoluteSecondsFloorTheInstant) {
  struct Case {
    int64_t nsec;
    uint64_t absolute;
  };
  // Division that rounds towards zero would put -1 ns in the epoch's own second and INT64_MIN one
  // second too late, at 9223372036 before the epoch instead of 9223372037.
  const Case cases[] = {
      {0, ABSOLUTE_UNIX_EPOCH},
      {999999999, ABSOLUTE_UNIX_EPOCH},
      {NANOS_PER_SECOND, ABSOLUTE_UNIX_EPOCH + 1},
      {-1, ABSOLUTE_UNIX_EPOCH - 1},
      {-NANOS_PER_SECOND, ABSOLUTE_UNIX_EPOCH - 1},
      {-NANOS_PER_SECOND - 1, ABSOLUTE_UNIX_EPOCH - 2},
      {INT64_MAX, ABSOLUTE_UNIX_EPOCH + 9223372036},
      {INT64_MIN, ABSOLUTE_UNIX_EPOCH - 9223372037},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nsec);
    EXPECT_EQ(_time_abs({c.nsec}), c.absolute);
  }
}

// Instants of every magnitude, both signs, with and without a fraction of a second.
TEST(Views, AgreeWithChronoOverTheWholeRange) {
  std::mt19937_64 random(5);
  for (int i = 0; i < 1000000; ++i) {
    // The right shift keeps the sign and spreads the values over all magnitudes; a shift by 63
    // leaves 0 or -1. Unshifted draws would almost all lie years away from 1970.
    const auto nsec = static_cast<int64_t>(random()) >> (random() % 64);
    const Chrono_View expected = chrono_view(nsec);
    if (date({nsec}) != expected.date || clock_from_time({nsec}) != expected.clock) {
      FAIL() << nsec << " reads " << date({nsec}) << " " << clock_from_time({nsec}) << ", chrono "
             << expected.date << " " << expected.clock;
    }
  }
}

TEST(Views, DateAgreesWithTheAbsoluteDateOfTheAbsoluteSecond) {
  std::mt19937_64 random(6);
  for (int i = 0; i < 200000; ++i) {
    const auto nsec = static_cast<int64_t>(random());
    // Ties the direct reading of the date to the path through absolute seconds, so the two cannot
    // drift apart.
    ASSERT_EQ(date({nsec}), _abs_date(_time_abs({nsec}))) << nsec;
  }
}

TEST(Views, AbsoluteDateAgreesWithTheFirstWrittenOneOverEverySixtyFourBitInput) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 1000000; ++i) {
    // The value is unsigned, so the shift fills with zeros and small inputs near the base year are
    // drawn as well as huge ones.
    const uint64_t absolute = random() >> (random() % 64);
    if (_abs_date(absolute) != literal_abs_date(absolute)) {
      FAIL() << absolute << " reads " << _abs_date(absolute) << ", first written "
             << literal_abs_date(absolute);
    }
  }
  // The first and last second of day 0, then the largest input and the one a day before it.
  for (const uint64_t absolute : {uint64_t{0}, uint64_t{86399}, UINT64_MAX, UINT64_MAX - 86400}) {
    EXPECT_EQ(_abs_date(absolute), literal_abs_date(absolute)) << absolute;
  }
  // A fixed expectation that does not rest on the reference calculation: absolute second 0 starts
  // the base year.
  EXPECT_EQ(_abs_date(0), (Year_Month_Day{-292277022399, Month::January, 1}));
}

// The clock divides by multiplications that hold only below a day: every second of one.
TEST(Views, EverySecondOfADayReadsAsItsClock) {
  // A whole number of days, so the clock has to drop the days before it splits the rest.
  const uint64_t midnight = 86400 * 1000;
  for (int64_t second = 0; second < 86400; ++second) {
    ASSERT_EQ(clock_from_seconds(midnight + static_cast<uint64_t>(second)),
              (Hour_Minute_Second{second / 3600, second / 60 % 60, second % 60}));
  }
}

// Every day of the years 1900 to 2024 at midnight reads back as itself, at the instant chrono
// gives it.
TEST(Views, EveryDayFrom1900To2024RoundTrips) {
  using namespace std::chrono;
  // Stepping by day count leaves month lengths and leap years to chrono.
  for (sys_days day{1900y / January / 1}; day <= sys_days{2024y / December / 31}; day += days{1}) {
    const year_month_day ymd{day};
    const int64_t y = int{ymd.year()};
    const auto m = int64_t{unsigned{ymd.month()}}, d = int64_t{unsigned{ymd.day()}};
    const Time_Result result = components_to_time(y, m, d, 0, 0, 0, 0);
    const Time expected{day.time_since_epoch().count() * 86400 * NANOS_PER_SECOND};
    ASSERT_EQ(result, (Time_Result{expected, true})) << y << "-" << m << "-" << d;
    ASSERT_EQ(date(result.time), (Year_Month_Day{y, Month{m}, d}));
    // Midnights before 1970 are negative exact multiples of a day and must not slip to 23:59:59 of
    // the day before.
    ASSERT_EQ(clock_from_time(result.time), (Hour_Minute_Second{0, 0, 0}));
  }
}

// Whole seconds from 1970, whose readings reach past Time on either side (the ends of 64-bit
// seconds as other libraries print them; the day counts from Python's datetime).
TEST(UnixSeconds, ReadingsCountsAndInstantsToTheirEnds) {
  using datetime::Date_Time;
  // The nanoseconds pass through unchanged and count forwards from the second, also before 1970.
  EXPECT_EQ(unix_seconds_to_date_time(-1, 5), (Date_Time{{1969, 12, 31}, {23, 59, 59, 5}}));
  EXPECT_EQ(unix_seconds_to_date_time(INT64_MAX, 0),
            (Date_Time{{292277026596, 12, 4}, {15, 30, 7, 0}}));
  EXPECT_EQ(unix_seconds_to_date_time(INT64_MIN, 0),
            (Date_Time{{-292277022657, 1, 27}, {8, 29, 52, 0}}));

  // Date-times are counted up to 106754 whole days either side of 1970, a few days past Time, and
  // the limit goes by the date alone: 14 April 2262 counts to its last second and 15 April is
  // refused from midnight. Nanoseconds are dropped, as the 999 in the first row shows. The
  // products start from int64_t because 106754 * 86400 is 9223545600, too large for 32 bits.
  const struct {
    Date_Time date_time;
    Unix_Seconds_Result expected;
  } counts[] = {
      {{{1970, 1, 2}, {0, 0, 1, 999}}, {86401, true}},
      {{{2262, 4, 14}, {23, 59, 59, 0}}, {int64_t{106754} * 86400 + 86399, true}},
      {{{1677, 9, 19}, {0, 0, 0, 0}}, {int64_t{-106754} * 86400, true}},
      {{{2262, 4, 15}, {0, 0, 0, 0}}, {}},
      {{{1677, 9, 18}, {23, 59, 59, 0}}, {}},
      {{datetime::MIN_DATE, {0, 0, 0, 0}}, {}},  // no overflow on the way to a refusal
      {{datetime::MAX_DATE, {23, 59, 59, 0}}, {}},
  };
  for (const auto& c : counts) {
    SCOPED_TRACE(c.date_time.date.year);
    EXPECT_EQ(date_time_to_unix_seconds(c.date_time), c.expected);
  }

  EXPECT_EQ(unix_seconds_to_time(9223372036, 854775807), (Time_Result{{INT64_MAX}, true}));
  EXPECT_EQ(unix_seconds_to_time(9223372036, 854775808), Time_Result{});
  // The seconds alone overflow when turned into nanoseconds, yet the sum is exactly INT64_MIN, so
  // the conversion must not refuse on the product.
  EXPECT_EQ(unix_seconds_to_time(-9223372037, 145224192), (Time_Result{{INT64_MIN}, true}));
  EXPECT_EQ(unix_seconds_to_time(-9223372037, 145224191), Time_Result{});
  EXPECT_EQ(unix_seconds_to_time(INT64_MAX, 0), Time_Result{});
  EXPECT_EQ(unix_seconds_to_time(-1, 1000000000), (Time_Result{{0}, true}));
}

}  // namespace
}  // namespace core::time
