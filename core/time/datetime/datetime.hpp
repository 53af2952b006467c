// core::datetime — proleptic Gregorian calendar arithmetic over about ±2.5·10^16 years.
//
// A `Date` is a year (astronomical numbering: there is a year 0, a leap year, and year -1 comes
// before it), a month and a day. An `Ordinal` numbers the days consecutively, with 0001-01-01 as
// day 1; the range of years is chosen so that the ordinals of its first and last days come within
// a thousand days of the limits of a signed 64-bit integer. A `Date_Time` adds a `Time_Of_Day`
// without a time zone, and a `Delta` is the field-wise difference of two date-times.
//
// Checked operations validate their input and return a `Calendar_Error` beside a zero-filled
// result on failure; the `unsafe_` conversions assume a valid input and are a handful of integer
// operations:
//
//   auto [ordinal, err] = core::datetime::date_to_ordinal({2000, 2, 29});  // 730179, None
//   core::datetime::Date d = core::datetime::unsafe_ordinal_to_date(ordinal + 1);  // 2000-03-01
//   auto [dt, e] = core::datetime::components_to_datetime(2024, 2, 29, 23, 59, 59, 0);
//
// Nothing here allocates, keeps state or reads the context.
#pragma once

// Every public header leads here before any C++20: an older standard meets one error naming
// the one it needs, and the missing file stops the compiler before a wall of others.
#if __cplusplus < 202002L
#error "core_time needs C++20: compile with -std=c++20 or later"
#include <core_time_needs_cpp20>
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace core::datetime {

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

struct Date {
  int64_t year;  // astronomical numbering, MIN_DATE.year to MAX_DATE.year
  int8_t month;  // 1 (January) to 12
  int8_t day;    // 1 to the length of the month
  friend constexpr bool operator==(Date, Date) = default;
};

// Days counted from 0001-01-01, which is day 1; 0000-12-31 is day 0.
using Ordinal = int64_t;

// Every check of the package reports through this; the first failing check wins, in the order
// year, month, day, hour, minute, second, nano.
enum class Calendar_Error : int64_t {
  None = 0,
  Invalid_Year = 1,
  Invalid_Month = 2,
  Invalid_Day = 3,
  Invalid_Hour = 4,
  Invalid_Minute = 5,
  Invalid_Second = 6,
  Invalid_Nano = 7,
};

struct Time_Of_Day {
  int8_t hour;    // 0 to 23
  int8_t minute;  // 0 to 59
  int8_t second;  // 0 to 59; a leap second is folded into 59 before construction
  int32_t nano;   // 0 to 1000000000 inclusive: 23:59:59 with 10^9 ns is the next midnight
  friend constexpr bool operator==(Time_Of_Day, Time_Of_Day) = default;
};

// A calendar date and clock reading, with no time zone.
struct Date_Time {
  Date date;
  Time_Of_Day time;
  friend constexpr bool operator==(Date_Time, Date_Time) = default;
};

// a − b, field by field and not normalised: the fields may differ in sign. The whole difference
// is days·86400·10^9 + seconds·10^9 + nanos nanoseconds.
struct Delta {
  int64_t days;     // difference of the two ordinals
  int64_t seconds;  // difference of the seconds of the day, -86399 to 86399
  int64_t nanos;    // difference of the nano fields, -10^9 to 10^9
  friend constexpr bool operator==(Delta, Delta) = default;
};

static_assert(std::is_trivially_copyable_v<Date>);
static_assert(std::is_trivially_copyable_v<Time_Of_Day>);
static_assert(std::is_trivially_copyable_v<Date_Time>);
static_assert(std::is_trivially_copyable_v<Delta>);

// ---------------------------------------------------------------------------------------------
// Results with more than one value, in the order of the values
// ---------------------------------------------------------------------------------------------

struct [[nodiscard]] Ordinal_Result {
  Ordinal ordinal;
  Calendar_Error error;
  friend constexpr bool operator==(Ordinal_Result, Ordinal_Result) = default;
};

struct [[nodiscard]] Divmod_Result {
  int64_t quotient;
  int64_t remainder;
  friend constexpr bool operator==(Divmod_Result, Divmod_Result) = default;
};

struct [[nodiscard]] Year_And_Day {
  int64_t year;
  int64_t day_of_year;  // 1 to 366
  friend constexpr bool operator==(Year_And_Day, Year_And_Day) = default;
};

struct [[nodiscard]] Date_Result {
  Date date;
  Calendar_Error error;
  friend constexpr bool operator==(Date_Result, Date_Result) = default;
};

struct [[nodiscard]] Time_Of_Day_Result {
  Time_Of_Day time;
  Calendar_Error error;
  friend constexpr bool operator==(Time_Of_Day_Result, Time_Of_Day_Result) = default;
};

struct [[nodiscard]] Date_Time_Result {
  Date_Time date_time;
  Calendar_Error error;
  friend constexpr bool operator==(Date_Time_Result, Date_Time_Result) = default;
};

struct [[nodiscard]] Delta_Result {
  Delta delta;
  Calendar_Error error;
  friend constexpr bool operator==(Delta_Result, Delta_Result) = default;
};

// ---------------------------------------------------------------------------------------------
// The range and the month lengths
// ---------------------------------------------------------------------------------------------

inline constexpr Date MIN_DATE{-25252734927766552, 1, 1};
inline constexpr Date MAX_DATE{25252734927766552, 12, 31};
inline constexpr Ordinal MIN_ORD = -9223372036854775234;  // INT64_MIN + 574
inline constexpr Ordinal MAX_ORD = 9223372036854774869;   // INT64_MAX - 938

// Indexed by month number; entry 0 is a filler that is never read. February in a common year.
inline constexpr std::array<int8_t, 13> DAYS_IN_MONTH{-1, 31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};

// ---------------------------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------------------------

// True when `year` is divisible by 4 and either not by 100 or by 400: 2000, 0, -4 and -400 are
// leap years; 1900, -1 and -100 are not. Defined for every 64-bit year.
constexpr bool is_leap_year(int64_t year) noexcept;

// The length of `month` (1 to 12, which the caller has checked) in `year`: 28 to 31.
constexpr int64_t days_in_month(int64_t year, int64_t month) noexcept;

// Checks year (MIN_DATE.year to MAX_DATE.year), month (1 to 12) and day (1 to the month's length
// in that year), in that order, and returns the first failure or None. Any 64-bit input.
constexpr Calendar_Error validate_year_month_day(int64_t year, int64_t month, int64_t day) noexcept;

// validate_year_month_day of the date's fields.
constexpr Calendar_Error validate_date(Date date) noexcept;

// validate_date(date) == Calendar_Error::None, for callers that need the verdict alone: the
// fields are checked together without a branch, and only 29 February takes one more look, at
// the year's leapness. is_valid_date({2024, 2, 29}) is true, is_valid_date({2023, 2, 29}) false.
constexpr bool is_valid_date(Date date) noexcept;

// Checks hour (0 to 23), minute (0 to 59), second (0 to 59) and nano (0 to 1000000000
// inclusive), in that order, and returns the first failure or None. Any 64-bit input.
constexpr Calendar_Error validate_hour_minute_second(int64_t hour, int64_t minute, int64_t second,
                                                     int64_t nano) noexcept;

// validate_hour_minute_second of the record's fields.
constexpr Calendar_Error validate_time(Time_Of_Day time) noexcept;

// The quotient rounded toward negative infinity: floor_div(-1, 4) is -1, floor_div(7, -2) is -4.
// Every input is defined: INT64_MIN / -1 wraps to INT64_MIN, and a zero divisor gives 0.
constexpr int64_t floor_div(int64_t x, int64_t y) noexcept;

// The flooring quotient and its remainder, which is 0 or has the sign of y, so that
// quotient·y + remainder == x: divmod(-1, 146097) is {-1, 146096}, divmod(-7, 2) is {-4, 1}.
// INT64_MIN / -1 gives {INT64_MIN, 0}; a zero divisor gives {0, x}.
constexpr Divmod_Result divmod(int64_t x, int64_t y) noexcept;

// The ordinal of a valid date: 0001-01-01 is 1, 1970-01-01 is 719163, MIN_DATE is MIN_ORD and
// MAX_DATE is MAX_ORD. An invalid date gives an unspecified ordinal (never undefined behaviour).
constexpr Ordinal unsafe_date_to_ordinal(Date date) noexcept;

// The year of an ordinal from MIN_ORD to MAX_ORD and the day of that year, 1 to 366: ordinal 0
// is year 0, day 366; ordinal -365 is year 0, day 1. Outside that range: unspecified values.
constexpr Year_And_Day unsafe_ordinal_to_year(Ordinal ordinal) noexcept;

// The date of an ordinal from MIN_ORD to MAX_ORD, the inverse of unsafe_date_to_ordinal: 0 is
// 0000-12-31, 146098 is 0401-01-01. Outside that range: an unspecified date.
constexpr Date unsafe_ordinal_to_date(Ordinal ordinal) noexcept;

// The ordinal of `date` and None, or 0 and the first validation failure.
constexpr Ordinal_Result date_to_ordinal(Date date) noexcept;

// The validated date and None, or a zero-filled date and the first failure.
constexpr Date_Result components_to_date(int64_t year, int64_t month, int64_t day) noexcept;

// The validated time of day and None, or a zero-filled record and the first failure.
constexpr Time_Of_Day_Result components_to_time(int64_t hour, int64_t minute, int64_t second,
                                                int64_t nano) noexcept;

// The validated date-time and None, or a zero-filled record and the first failure. The date is
// checked first: with both parts wrong the date's error (Invalid_Year to Invalid_Day) is reported.
constexpr Date_Time_Result components_to_datetime(int64_t year, int64_t month, int64_t day,
                                                  int64_t hour, int64_t minute, int64_t second,
                                                  int64_t nano) noexcept;

// a − b and None; or a zero-filled Delta and the first failure, checking a's date, b's date,
// a's time, b's time in that order. Two valid dates farther apart than a 64-bit day count
// reaches (MAX_DATE − MIN_DATE, for one) give Invalid_Year. Every day has 86400 seconds.
constexpr Delta_Result subtract_datetimes(Date_Time a, Date_Time b) noexcept;

// ---------------------------------------------------------------------------------------------
// Week dates
// ---------------------------------------------------------------------------------------------
//
// Days of the week are numbered as ISO 8601 numbers them, Monday 1 to Sunday 7. An ISO week
// starts on a Monday; week 1 of a year is the week that holds its first Thursday, so a
// week-numbering year has 52 or 53 weeks and may begin up to three days before January 1 or
// end up to three days after December 31:
//
//   core::datetime::day_of_week({2024, 12, 30}).weekday;   // Weekday::Monday
//   core::datetime::date_to_iso_week({2024, 12, 30}).week;  // {2025, 1, Monday}
//   core::datetime::iso_week_to_date(2020, 53, 5).date;     // 2021-01-01
//
// All of it holds over MIN_DATE..MAX_DATE; a week-numbering year may then be one year outside
// the calendar's years (MIN_DATE is in the last week of the year before).

enum class Weekday : int64_t {
  Monday = 1,
  Tuesday = 2,
  Wednesday = 3,
  Thursday = 4,
  Friday = 5,
  Saturday = 6,
  Sunday = 7,
};

struct Iso_Week_Date {
  int64_t year;     // the week-numbering year
  int8_t week;      // 1 to 52, or 53 in a long year
  Weekday weekday;  // Monday to Sunday
  friend constexpr bool operator==(Iso_Week_Date, Iso_Week_Date) = default;
};
static_assert(std::is_trivially_copyable_v<Iso_Week_Date>);

struct [[nodiscard]] Weekday_Result {
  Weekday weekday;  // zero on failure
  Calendar_Error error;
  friend constexpr bool operator==(Weekday_Result, Weekday_Result) = default;
};

struct [[nodiscard]] Day_Of_Year_Result {
  int64_t day_of_year;  // 1 to 366; zero on failure
  Calendar_Error error;
  friend constexpr bool operator==(Day_Of_Year_Result, Day_Of_Year_Result) = default;
};

struct [[nodiscard]] Iso_Week_Result {
  Iso_Week_Date week;
  Calendar_Error error;
  friend constexpr bool operator==(Iso_Week_Result, Iso_Week_Result) = default;
};

// Everything a week-based display needs of a date, from one validation.
struct Week_Date {
  int64_t iso_year;     // the week-numbering year
  int8_t week;          // 1 to 52, or 53 in a long year
  Weekday weekday;      // Monday to Sunday
  int16_t day_of_year;  // 1 to 366, in the calendar year
  friend constexpr bool operator==(Week_Date, Week_Date) = default;
};
static_assert(std::is_trivially_copyable_v<Week_Date>);

struct [[nodiscard]] Week_Date_Result {
  Week_Date week_date;
  Calendar_Error error;
  friend constexpr bool operator==(Week_Date_Result, Week_Date_Result) = default;
};

// The day of the week of any 64-bit ordinal, inside the calendar's range or not: day 1,
// 0001-01-01, is a Monday.
constexpr Weekday unsafe_ordinal_to_weekday(Ordinal ordinal) noexcept;

// The day of the week of a valid date and None, or zero and the date's first validation failure.
constexpr Weekday_Result day_of_week(Date date) noexcept;

// The day of the year, 1 (January 1) to 365 or 366 (December 31), and None; or zero and the
// date's first validation failure.
constexpr Day_Of_Year_Result day_of_year(Date date) noexcept;

// Whether the week-numbering year has 53 weeks: it starts on a Thursday, or it is a leap year
// that starts on a Wednesday. Defined for every 64-bit year.
constexpr bool is_long_iso_year(int64_t year) noexcept;

// The ISO 8601 week date of a valid date and None, or a zero-filled record and the date's first
// validation failure: 2021-01-03 is in week 53 of 2020, 2024-12-30 in week 1 of 2025.
constexpr Iso_Week_Result date_to_iso_week(Date date) noexcept;

// The date of an ISO 8601 week date and None, or a zero date and the first failure, checked in
// the order year, week, weekday. The week takes the month's place and the weekday the day's:
// a week outside 1 to 52 (53 in a long year) is Invalid_Month, a weekday outside 1 to 7
// Invalid_Day, and a week date whose day lies outside MIN_DATE..MAX_DATE Invalid_Year.
constexpr Date_Result iso_week_to_date(int64_t year, int64_t week, int64_t weekday) noexcept;

// The ISO week date and the day of the year of a valid date and None, or a zero-filled record
// and the date's first validation failure: what date_to_iso_week and day_of_year give, with one
// validation and one weekday between them.
//
//   core::datetime::week_date({2004, 12, 31}).week_date;  // {2004, 53, Friday, 366}
constexpr Week_Date_Result week_date(Date date) noexcept;

// ---------------------------------------------------------------------------------------------
// Implementation
// ---------------------------------------------------------------------------------------------

namespace detail {

// 128-bit integers for exact products; __extension__ keeps -Wpedantic quiet in users' builds.
__extension__ using Int128 = __int128;
__extension__ using Uint128 = unsigned __int128;

// The fast conversions count days from a March 1, so that the leap day ends the year, in a
// year divisible by 400, so that the 400-year cycles start at day 0. Year 0 moved forward by
// SHIFT_YEARS puts every year of the range, less one for January and February, above 0, and
// below 2^64. Of the cycles that do so, SHIFT_CYCLES is one whose days wrap to a small number:
// SHIFT_CYCLES · DAYS_PER_CYCLE ≡ −SHIFT_DAYS_WRAPPED (mod 2^64), so that taking the shift's
// days back off is adding a constant that fits in an address offset.
inline constexpr uint64_t SHIFT_CYCLES = 2777800842054321;
inline constexpr uint64_t SHIFT_YEARS = 400 * SHIFT_CYCLES;
inline constexpr uint64_t DAYS_PER_CYCLE = 146097;  // 400 years
inline constexpr uint64_t SHIFT_DAYS_WRAPPED = 415;
static_assert(SHIFT_CYCLES * DAYS_PER_CYCLE + SHIFT_DAYS_WRAPPED == 0);
inline constexpr Ordinal ORDINAL_OF_0000_03_01 = -305;  // 0000 is a leap year

// Where a month begins in the year that starts on March 1: the days since that March 1, and
// whether that year is the calendar year before (January and February).
struct Month_Start {
  uint32_t days_since_march;  // [0, 337]
  uint32_t in_year_before;    // 0 or 1
};

// Indexed by month number; 0, 13, 14 and 15 are fillers, so that any month masked to 4 bits
// reads within the table.
constexpr std::array<Month_Start, 16> month_starts() noexcept {
  std::array<Month_Start, 16> starts{};
  uint32_t days_since_march = 0;
  for (const int month : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2}) {
    starts[static_cast<std::size_t>(month)] = {days_since_march, month < 3};
    days_since_march += static_cast<uint32_t>(DAYS_IN_MONTH[static_cast<std::size_t>(month)]);
  }
  return starts;
}

inline constexpr std::array<Month_Start, 16> MONTH_STARTS = month_starts();

// Neri and Schneider's days-from-civil, with the months' starts looked up: the days from March 1
// of an origin year divisible by 400 to a date whose year is counted from the origin (at least 1
// in January and February). U holds 366 days for every year of the caller's range; where a
// range of years allows it, a 32-bit U divides faster. An invalid month reads a filler or
// another month's start.
template <typename U>
constexpr U days_since_shifted_origin(U year, U month, U day) noexcept {
  const Month_Start start = MONTH_STARTS[month & 15];
  const U march_year = year - start.in_year_before;
  const U century = march_year / 100;
  const U year_days = 365 * march_year + march_year / 4 - century + century / 4;
  return year_days + start.days_since_march + day - 1;
}

}  // namespace detail

constexpr bool is_leap_year(int64_t year) noexcept {
  // Divisible by 4; when divisible by 25 as well, by 16 (so by 100 and by 400). Two's complement
  // makes the mask test exact for negative years.
  return (year & (year % 25 == 0 ? 15 : 3)) == 0;
}

constexpr int64_t days_in_month(int64_t year, int64_t month) noexcept {
  return DAYS_IN_MONTH[static_cast<std::size_t>(month)] + (month == 2 && is_leap_year(year));
}

constexpr Calendar_Error validate_year_month_day(int64_t year, int64_t month,
                                                 int64_t day) noexcept {
  if (year < MIN_DATE.year || year > MAX_DATE.year) [[unlikely]] {
    return Calendar_Error::Invalid_Year;
  }
  if (month < 1 || month > 12) [[unlikely]] {
    return Calendar_Error::Invalid_Month;
  }
  if (day < 1 || day > days_in_month(year, month)) [[unlikely]] {
    return Calendar_Error::Invalid_Day;
  }
  return Calendar_Error::None;
}

constexpr Calendar_Error validate_date(Date date) noexcept {
  return validate_year_month_day(date.year, date.month, date.day);
}

namespace detail {

// DAYS_IN_MONTH indexed by a month masked to 4 bits: 0 for the fillers 0, 13, 14 and 15, so
// that no day is valid in them.
inline constexpr std::array<uint8_t, 16> COMMON_MONTH_LENGTHS = [] {
  std::array<uint8_t, 16> lengths{};
  for (std::size_t month = 1; month <= 12; ++month) {
    lengths[month] = static_cast<uint8_t>(DAYS_IN_MONTH[month]);
  }
  return lengths;
}();

}  // namespace detail

constexpr bool is_valid_date(Date date) noexcept {
  constexpr uint64_t year_span =
      static_cast<uint64_t>(MAX_DATE.year) - static_cast<uint64_t>(MIN_DATE.year);
  const bool year_valid =
      static_cast<uint64_t>(date.year) - static_cast<uint64_t>(MIN_DATE.year) <= year_span;
  const auto month = static_cast<uint8_t>(date.month);  // a negative month wraps above 15
  const auto day = static_cast<uint8_t>(date.day);      // a negative day wraps above 31
  const unsigned common_length = detail::COMMON_MONTH_LENGTHS[month & 15u];
  // Bitwise, not short-circuit: the fields are random in general, and a branch on each would be
  // mispredicted where one on the whole verdict is not.
  if (year_valid & (month < 16) & (day - 1u < common_length)) [[likely]] {
    return true;
  }
  return year_valid & (month == 2) & (day == 29) & is_leap_year(date.year);
}

constexpr Calendar_Error validate_hour_minute_second(int64_t hour, int64_t minute, int64_t second,
                                                     int64_t nano) noexcept {
  if (hour < 0 || hour > 23) return Calendar_Error::Invalid_Hour;
  if (minute < 0 || minute > 59) return Calendar_Error::Invalid_Minute;
  if (second < 0 || second > 59) return Calendar_Error::Invalid_Second;
  if (nano < 0 || nano > 1000000000) return Calendar_Error::Invalid_Nano;
  return Calendar_Error::None;
}

constexpr Calendar_Error validate_time(Time_Of_Day time) noexcept {
  return validate_hour_minute_second(time.hour, time.minute, time.second, time.nano);
}

constexpr Divmod_Result divmod(int64_t x, int64_t y) noexcept {
  if (y == 0) return {0, x};
  // The one quotient that overflows, INT64_MIN / -1, wraps.
  if (y == -1) return {static_cast<int64_t>(0 - static_cast<uint64_t>(x)), 0};
  int64_t quotient = x / y;
  int64_t remainder = x % y;
  if ((remainder > 0 && y < 0) || (remainder < 0 && y > 0)) {
    quotient -= 1;
    remainder += y;
  }
  return {quotient, remainder};
}

constexpr int64_t floor_div(int64_t x, int64_t y) noexcept {
  return divmod(x, y).quotient;
}

constexpr Ordinal unsafe_date_to_ordinal(Date date) noexcept {
  // Unsigned arithmetic wraps modulo 2^64; the result of every valid date fits, so it is exact.
  const uint64_t days = detail::days_since_shifted_origin(
      static_cast<uint64_t>(date.year) + detail::SHIFT_YEARS, static_cast<uint64_t>(date.month),
      static_cast<uint64_t>(date.day));
  return static_cast<Ordinal>(days + detail::SHIFT_DAYS_WRAPPED +
                              static_cast<uint64_t>(detail::ORDINAL_OF_0000_03_01));
}

namespace detail {

// Neri and Schneider's year step: for a day of a century d, the product of 4d + 3 and
// ⌈2^32 / 1461⌉ holds the year of the century in its high half and, in its low half, the place in
// that year, t = (4d + 3) mod 1461 (four places to a day), as 2939745 · t + 149 · year: 149 is
// what 1461 times the multiplier exceeds 2^32 by.
inline constexpr uint64_t YEAR_RECIPROCAL = 2939745;
inline constexpr uint32_t PLACES_PER_YEAR = 1461;
inline constexpr uint32_t YEAR_EXCESS = 149;
static_assert(YEAR_RECIPROCAL * PLACES_PER_YEAR == (uint64_t{1} << 32) + YEAR_EXCESS);
inline constexpr uint32_t PLACE_OF_JANUARY_1 = 4 * 306;

constexpr uint32_t low_half_of_place(uint32_t place, uint32_t year_of_century) noexcept {
  return static_cast<uint32_t>(YEAR_RECIPROCAL) * place + YEAR_EXCESS * year_of_century;
}

// A month and a day, in the order and the types of Date's, so that they are copied as one.
struct Month_Day {
  int8_t month;
  int8_t day;
};

// The month and day of every low half, read from its top bits: the low halves of two places lie
// more than 2^MONTH_DAY_SHIFT apart, so that no entry is claimed by two places.
inline constexpr int MONTH_DAY_SHIFT = 21;
static_assert(low_half_of_place(1, 0) - low_half_of_place(0, 99) > uint32_t{1} << MONTH_DAY_SHIFT);

constexpr std::array<Month_Day, 2048> month_days() noexcept {
  std::array<Month_Day, 2048> table{};
  uint32_t place = 0;
  for (const int month : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2}) {
    const int length = DAYS_IN_MONTH[static_cast<std::size_t>(month)] + (month == 2);
    for (int day = 1; day <= length; ++day) {
      // Four places to a day; the leap day, which ends the year, has one.
      for (const uint32_t last = place + 4; place < last && place < PLACES_PER_YEAR; ++place) {
        for (const uint32_t year_of_century : {0U, 99U}) {
          table[low_half_of_place(place, year_of_century) >> MONTH_DAY_SHIFT] = {
              static_cast<int8_t>(month), static_cast<int8_t>(day)};
        }
      }
    }
  }
  return table;
}

inline constexpr std::array<Month_Day, 2048> MONTH_DAYS = month_days();

// A date within a century that starts on March 1 of a year divisible by 100.
struct Century_Date {
  uint32_t year;  // [0, 100]: 100 is January and February after the century
  Month_Day month_day;
  uint32_t day_of_year;  // [0, 365], counted from March 1
};

// Neri and Schneider's civil-from-days on 32 bits, from 4d + 3 for the day of a century d:
// [3, 146099] in the last century of a 400-year cycle, which its leap day ends, and
// [3, 146095] in the others. The month and the day are looked up rather than divided out.
constexpr Century_Date century_date(uint32_t scaled_day) noexcept {
  const uint64_t product = YEAR_RECIPROCAL * scaled_day;
  const auto year_of_century = static_cast<uint32_t>(product >> 32);  // [0, 99]
  const auto low_half = static_cast<uint32_t>(product);
  const uint32_t after_december = low_half >= low_half_of_place(PLACE_OF_JANUARY_1, 0);
  return {year_of_century + after_december, MONTH_DAYS[low_half >> MONTH_DAY_SHIFT],
          low_half / static_cast<uint32_t>(YEAR_RECIPROCAL) / 4};
}

// The date within its century of a scaled day (4d + 3 for a day d from a March 1 of a year
// divisible by 400) whose remainder by 146097 is `remainder`: the day of the century is
// ⌊remainder / 4⌋, so `remainder | 3` is that day's own 4d + 3.
constexpr Century_Date date_in_century(uint32_t remainder) noexcept {
  return century_date(remainder | 3);
}

// A day counted from a March 1 of a year divisible by 400, below 2^30: its century from there and
// its date within the century, all in 32 bits.
struct Century_Of_Day {
  uint32_t century;
  Century_Date date;
};

constexpr Century_Of_Day century_of_day(uint32_t days) noexcept {
  const uint32_t scaled = 4 * days + 3;
  return {scaled / 146097, date_in_century(scaled % 146097)};
}

// The century of an ordinal n, counted from the one that starts on 0000-03-01, is
// ⌊(4n + 1223) / 146097⌋ (1223 = 4 · 305 + 3), and 4n + 1223 spans 2^66. CENTURY_RECIPROCAL,
// ⌈2^79 / 146097⌉, exceeds 2^79 / 146097 by 0.042, which over |n| ≤ 2^63 moves the signed
// product over 2^77 by at most 0.042 · 2^-14 < 2.6e-6 from 4n / 146097; CENTURY_ROUNDING adds
// (1223 + 1/2) / 146097 in the same scale, so that the quotient sits 0.9e-6 to 6.0e-6 above the
// exact one, whose fraction stays 1 / 146097 = 6.8e-6 short of the next integer.
inline constexpr int64_t CENTURY_RECIPROCAL = 4137408090565272301;
inline constexpr Int128 CENTURY_ROUNDING = (Int128{2447} << 76) / 146097;
inline constexpr int CENTURY_SHIFT = 77;
inline constexpr uint32_t SCALED_DAY_OFFSET = 4 * -ORDINAL_OF_0000_03_01 + 3;  // 1223

// The century of an ordinal, counted from the one that starts on 0000-03-01, and the date
// within it.
struct Century_And_Date {
  int64_t century;
  Century_Date date;
};

constexpr Century_And_Date century_and_date(Ordinal ordinal) noexcept {
  const Int128 scaled = Int128{ordinal} * CENTURY_RECIPROCAL + CENTURY_ROUNDING;
  const auto century = static_cast<int64_t>(scaled >> CENTURY_SHIFT);
  // (4n + 1223) mod 146097 is exact in wrapping 32-bit arithmetic: the true value is
  // [0, 146096]. Its multiple of 4, plus 3, is 4d + 3.
  const uint32_t remainder =
      4 * static_cast<uint32_t>(static_cast<uint64_t>(ordinal)) + SCALED_DAY_OFFSET -
      static_cast<uint32_t>(static_cast<uint64_t>(century)) * static_cast<uint32_t>(DAYS_PER_CYCLE);
  return {century, date_in_century(remainder)};
}

constexpr int64_t year_of(Century_And_Date date) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(date.century) * 100 + date.date.year);
}

}  // namespace detail

constexpr Year_And_Day unsafe_ordinal_to_year(Ordinal ordinal) noexcept {
  const detail::Century_And_Date date = detail::century_and_date(ordinal);
  const int64_t year = detail::year_of(date);
  const int64_t from_march = date.date.day_of_year;
  // January 1 is 306 days after March 1; March 1 is day 60 of a common year.
  const int64_t day_of_year =
      date.date.month_day.month <= 2 ? from_march - 305 : from_march + 60 + is_leap_year(year);
  return {year, day_of_year};
}

constexpr Date unsafe_ordinal_to_date(Ordinal ordinal) noexcept {
  const detail::Century_And_Date date = detail::century_and_date(ordinal);
  return {detail::year_of(date), date.date.month_day.month, date.date.month_day.day};
}

constexpr Ordinal_Result date_to_ordinal(Date date) noexcept {
  const Calendar_Error error = validate_date(date);
  if (error != Calendar_Error::None) return {0, error};
  return {unsafe_date_to_ordinal(date), Calendar_Error::None};
}

constexpr Date_Result components_to_date(int64_t year, int64_t month, int64_t day) noexcept {
  const Calendar_Error error = validate_year_month_day(year, month, day);
  if (error != Calendar_Error::None) return {{}, error};
  return {{year, static_cast<int8_t>(month), static_cast<int8_t>(day)}, Calendar_Error::None};
}

constexpr Time_Of_Day_Result components_to_time(int64_t hour, int64_t minute, int64_t second,
                                                int64_t nano) noexcept {
  const Calendar_Error error = validate_hour_minute_second(hour, minute, second, nano);
  if (error != Calendar_Error::None) return {{}, error};
  return {{static_cast<int8_t>(hour), static_cast<int8_t>(minute), static_cast<int8_t>(second),
           static_cast<int32_t>(nano)},
          Calendar_Error::None};
}

constexpr Date_Time_Result components_to_datetime(int64_t year, int64_t month, int64_t day,
                                                  int64_t hour, int64_t minute, int64_t second,
                                                  int64_t nano) noexcept {
  const auto [date, date_error] = components_to_date(year, month, day);
  if (date_error != Calendar_Error::None) return {{}, date_error};
  const auto [time, time_error] = components_to_time(hour, minute, second, nano);
  if (time_error != Calendar_Error::None) return {{}, time_error};
  return {{date, time}, Calendar_Error::None};
}

namespace detail {

constexpr int64_t second_of_day(Time_Of_Day time) noexcept {
  return time.hour * 3600 + time.minute * 60 + time.second;
}

}  // namespace detail

constexpr Delta_Result subtract_datetimes(Date_Time a, Date_Time b) noexcept {
  const auto [a_ordinal, a_error] = date_to_ordinal(a.date);
  if (a_error != Calendar_Error::None) return {{}, a_error};
  const auto [b_ordinal, b_error] = date_to_ordinal(b.date);
  if (b_error != Calendar_Error::None) return {{}, b_error};
  if (const Calendar_Error error = validate_time(a.time); error != Calendar_Error::None) {
    return {{}, error};
  }
  if (const Calendar_Error error = validate_time(b.time); error != Calendar_Error::None) {
    return {{}, error};
  }
  int64_t days = 0;
  // Both dates are valid, but ordinals more than 2^63 apart have no 64-bit difference: the pair
  // lies outside the range, which the package reports as a year out of range.
  if (__builtin_sub_overflow(a_ordinal, b_ordinal, &days)) {
    return {{}, Calendar_Error::Invalid_Year};
  }
  return {{days, detail::second_of_day(a.time) - detail::second_of_day(b.time),
           int64_t{a.time.nano} - b.time.nano},
          Calendar_Error::None};
}

namespace detail {

// The ordinal counted from INT64_MIN is unsigned and below 2^64 for every ordinal. Ordinal 1 is
// a Monday, and 1 - INT64_MIN = 2^63 + 1 ≡ 2 (mod 7): INT64_MIN itself is a Saturday.
inline constexpr uint64_t WEEKDAY_OF_INT64_MIN = 6;

// Days before the first of each month of a common year, indexed by month number.
constexpr std::array<int16_t, 13> days_before_month() noexcept {
  std::array<int16_t, 13> before{};
  for (std::size_t month = 2; month <= 12; ++month) {
    before[month] = static_cast<int16_t>(before[month - 1] + DAYS_IN_MONTH[month - 1]);
  }
  return before;
}

inline constexpr std::array<int16_t, 13> DAYS_BEFORE_MONTH = days_before_month();

// Weekday of December 31 of `year`, 0 for Sunday to 6 for Saturday, from the days the
// Gregorian years add to a week: 365 ≡ 1 (mod 7), plus the leap days. Flooring divisions keep
// it exact for negative years; no term nears the limits of 64 bits.
constexpr int64_t weekday_of_december_31(int64_t year) noexcept {
  const int64_t days = year + floor_div(year, 4) - floor_div(year, 100) + floor_div(year, 400);
  return divmod(days, 7).remainder;
}

// The weekdays repeat every 400 years, 146097 days or 20871 weeks: a valid date's weekday is
// that of its month and day in its year of the cycle, whose days since the cycle's first March 1
// (a Wednesday, as 0000-03-01 is) fit 32 bits. The cycle counted is the one after, so that
// January and February, which count from the March before, never go below it.
inline constexpr uint32_t WEEKDAY_OF_CYCLE_START = 3;  // Wednesday

constexpr Weekday weekday_of_valid(Date date) noexcept {
  // The shifted year is positive and below 2^63 for every year of the range.
  const auto year_of_cycle =
      static_cast<uint32_t>((static_cast<uint64_t>(date.year) + SHIFT_YEARS) % 400);
  const uint32_t days = days_since_shifted_origin<uint32_t>(
      year_of_cycle + 400, static_cast<uint32_t>(date.month), static_cast<uint32_t>(date.day));
  // days + 2 is below 2^19, where the high half of its product with ⌈2^32 / 7⌉ (which exceeds
  // 2^32 / 7 by 3/7) is its quotient by 7.
  const uint32_t past_monday = days + WEEKDAY_OF_CYCLE_START - 1;
  const uint64_t scaled_weeks = uint64_t{past_monday} * 613566757;
  const auto weeks = static_cast<uint32_t>(scaled_weeks >> 32);
  return Weekday{past_monday - weeks * 7 + 1};
}

constexpr int64_t day_of_year_of_valid(Date date) noexcept {
  const auto month = static_cast<std::size_t>(static_cast<uint8_t>(date.month));  // [1, 12]
  return DAYS_BEFORE_MONTH[month] + date.day + (month > 2 && is_leap_year(date.year));
}

}  // namespace detail

constexpr Weekday unsafe_ordinal_to_weekday(Ordinal ordinal) noexcept {
  const uint64_t days_from_min = static_cast<uint64_t>(ordinal) ^ (uint64_t{1} << 63);
  // The weekday counted from 0 is (days_from_min + 5) mod 7, which a sum could not hold near
  // 2^64: the remainder first, then a conditional subtraction.
  const uint64_t past_monday = days_from_min % 7 + (detail::WEEKDAY_OF_INT64_MIN - 1);  // [5, 11]
  return Weekday{static_cast<int64_t>(past_monday >= 7 ? past_monday - 6 : past_monday + 1)};
}

constexpr Weekday_Result day_of_week(Date date) noexcept {
  const Calendar_Error error = validate_date(date);
  if (error != Calendar_Error::None) [[unlikely]] {
    return {Weekday{}, error};
  }
  return {detail::weekday_of_valid(date), Calendar_Error::None};
}

constexpr Day_Of_Year_Result day_of_year(Date date) noexcept {
  const Calendar_Error error = validate_date(date);
  if (error != Calendar_Error::None) return {0, error};
  return {detail::day_of_year_of_valid(date), Calendar_Error::None};
}

constexpr bool is_long_iso_year(int64_t year) noexcept {
  // Thursday is 4. A year that ends on a Thursday started on one, or on a Wednesday if leap;
  // the year before ending on a Wednesday means this one starts on a Thursday.
  return detail::weekday_of_december_31(year) == 4 || detail::weekday_of_december_31(year - 1) == 3;
}

namespace detail {

// The ISO week date of a valid date of `year`, from its weekday and day of the year.
constexpr Iso_Week_Date iso_week_of_valid(int64_t year, Weekday weekday,
                                          int64_t day_of_year) noexcept {
  // The week counted from the one that holds January 4: [0, 53]. Week 0 is the last week of the
  // year before, week 53 of a short year the first of the next.
  const int64_t week = (day_of_year - static_cast<int64_t>(weekday) + 10) / 7;
  if (week < 1)
    return {year - 1, static_cast<int8_t>(is_long_iso_year(year - 1) ? 53 : 52), weekday};
  if (week == 53 && !is_long_iso_year(year)) return {year + 1, 1, weekday};
  return {year, static_cast<int8_t>(week), weekday};
}

}  // namespace detail

constexpr Iso_Week_Result date_to_iso_week(Date date) noexcept {
  const Calendar_Error error = validate_date(date);
  if (error != Calendar_Error::None) return {{}, error};
  const Weekday weekday = detail::weekday_of_valid(date);
  return {detail::iso_week_of_valid(date.year, weekday, detail::day_of_year_of_valid(date)),
          Calendar_Error::None};
}

constexpr Week_Date_Result week_date(Date date) noexcept {
  const Calendar_Error error = validate_date(date);
  if (error != Calendar_Error::None) return {{}, error};
  const Weekday weekday = detail::weekday_of_valid(date);
  const int64_t day_of_year = detail::day_of_year_of_valid(date);
  const Iso_Week_Date iso_week = detail::iso_week_of_valid(date.year, weekday, day_of_year);
  return {{iso_week.year, iso_week.week, weekday, static_cast<int16_t>(day_of_year)},
          Calendar_Error::None};
}

constexpr Date_Result iso_week_to_date(int64_t year, int64_t week, int64_t weekday) noexcept {
  // A week-numbering year one beyond either end of the calendar's years still has days inside.
  if (year < MIN_DATE.year - 1 || year > MAX_DATE.year + 1) {
    return {{}, Calendar_Error::Invalid_Year};
  }
  if (week < 1 || week > (is_long_iso_year(year) ? 53 : 52)) {
    return {{}, Calendar_Error::Invalid_Month};
  }
  if (weekday < 1 || weekday > 7) return {{}, Calendar_Error::Invalid_Day};
  // January 4 is always in week 1. Its ordinal, for a year one beyond the range, is still a few
  // hundred days inside 64 bits, and the shifted arithmetic of unsafe_date_to_ordinal exact.
  const Ordinal january_4 = unsafe_date_to_ordinal({year, 1, 4});
  const auto january_4_weekday = static_cast<int64_t>(unsafe_ordinal_to_weekday(january_4));
  const Ordinal ordinal = january_4 - january_4_weekday + (week - 1) * 7 + weekday;
  if (ordinal < MIN_ORD || ordinal > MAX_ORD) return {{}, Calendar_Error::Invalid_Year};
  return {unsafe_ordinal_to_date(ordinal), Calendar_Error::None};
}

}  // namespace core::datetime
