// core::time — instants, their calendar views in UTC, and an RFC 3339 reader.
//
// A `Time` is a signed 64-bit count of nanoseconds since 1970-01-01T00:00:00 UTC, leap seconds
// not counted, so it spans 1677-09-21T00:12:43.145224192 to 2262-04-11T23:47:16.854775807.
// Calendar components become an instant through the calendar of core::datetime; the views
// `date` and `clock_from_time` read an instant back, always in UTC, taking the whole second that
// contains it (so one nanosecond before 1970 reads 1969-12-31 23:59:59):
//
//   auto [t, ok] = core::time::components_to_time(1985, 4, 12, 23, 20, 50, 520000000);
//   auto [year, month, day] = core::time::date(t);              // 1985, April, 12
//   auto [hour, minute, second] = core::time::clock_from_time(t);  // 23, 20, 50
//   auto [u, consumed] = core::time::rfc3339_to_time_utc("1985-04-12T23:20:50.52Z");  // u == t
//
// Failures are results: a false flag or a consumed count of 0 beside a zero instant. Nothing here
// allocates, keeps state or reads the context.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <type_traits>

#include "core/time/datetime/datetime.hpp"

namespace core::time {

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

struct Time {
  int64_t _nsec;  // nanoseconds since 1970-01-01T00:00:00 UTC, negative before
  friend constexpr bool operator==(Time, Time) = default;
};
static_assert(std::is_trivially_copyable_v<Time>);

// A signed count of nanoseconds, a type of its own.
enum class Duration : int64_t {};

inline constexpr Duration Nanosecond{1};
inline constexpr Duration Microsecond{1000};
inline constexpr Duration Millisecond{1000000};
inline constexpr Duration Second{1000000000};
inline constexpr Duration Minute{60000000000};
inline constexpr Duration Hour{3600000000000};

enum class Month : int64_t {
  January = 1,
  February = 2,
  March = 3,
  April = 4,
  May = 5,
  June = 6,
  July = 7,
  August = 8,
  September = 9,
  October = 10,
  November = 11,
  December = 12,
};

// Days before the first of each month of a common year; entry 12 is the length of the year.
inline constexpr std::array<int32_t, 13> days_before{0,   31,  59,  90,  120, 151, 181,
                                                     212, 243, 273, 304, 334, 365};

// ---------------------------------------------------------------------------------------------
// Results with more than one value, in the order of the values
// ---------------------------------------------------------------------------------------------

struct [[nodiscard]] Time_Result {
  Time time;  // zero on failure
  bool ok;
  friend constexpr bool operator==(Time_Result, Time_Result) = default;
};

struct [[nodiscard]] Year_Month_Day {
  int64_t year;
  Month month;
  int64_t day;
  friend constexpr bool operator==(Year_Month_Day, Year_Month_Day) = default;
};

struct [[nodiscard]] Hour_Minute_Second {
  int64_t hour;
  int64_t minute;
  int64_t second;
  friend constexpr bool operator==(Hour_Minute_Second, Hour_Minute_Second) = default;
};

struct [[nodiscard]] Digits_Result {
  int64_t value;
  bool ok;
  friend constexpr bool operator==(Digits_Result, Digits_Result) = default;
};

// What the RFC 3339 grammar read; the other members are unused when `ok` is false.
struct [[nodiscard]] Rfc3339_Read {
  datetime::Date_Time date_time;
  int64_t utc_offset;  // minutes east of UTC
  int64_t consumed;    // bytes that form the timestamp
  bool is_leap;        // the text named second 60 of minute 59
  bool ok;
  friend constexpr bool operator==(Rfc3339_Read, Rfc3339_Read) = default;
};

// A read timestamp; zero-filled, with `consumed` 0, on failure.
struct [[nodiscard]] Rfc3339_Components {
  datetime::Date_Time date_time;
  int64_t utc_offset;
  bool is_leap;
  int64_t consumed;
  friend constexpr bool operator==(Rfc3339_Components, Rfc3339_Components) = default;
};

struct [[nodiscard]] Time_And_Offset {
  Time time;
  int64_t utc_offset;
  int64_t consumed;
  friend constexpr bool operator==(Time_And_Offset, Time_And_Offset) = default;
};

struct [[nodiscard]] Time_And_Consumed {
  Time time;
  int64_t consumed;
  friend constexpr bool operator==(Time_And_Consumed, Time_And_Consumed) = default;
};

// ---------------------------------------------------------------------------------------------
// Instants and their calendar views
// ---------------------------------------------------------------------------------------------

// The leap-year rule of datetime::is_leap_year.
constexpr bool is_leap_year(int64_t year) noexcept;

// The instant of the components read as UTC, and true; or a zero Time and false when they do
// not form a valid date-time (see datetime::components_to_datetime: nsec may be 10^9, which is
// the next second) or the instant lies outside the range of Time. Which of the two is not said.
constexpr Time_Result components_to_time(int64_t year, int64_t month, int64_t day, int64_t hour,
                                         int64_t minute, int64_t second, int64_t nsec) noexcept;

// The instant of a date-time read as UTC, and true; or a zero Time and false when the date-time
// is invalid or the instant lies outside the range of Time.
constexpr Time_Result compound_to_time(datetime::Date_Time date_time) noexcept;

// The whole second that contains the instant, on an unsigned scale whose second 0 starts the
// year -292277022399 and on which 1970-01-01 begins at 9223372028715321600. Every Time maps
// well inside the range: -1 ns gives the second of 1969-12-31 23:59:59.
constexpr uint64_t _time_abs(Time t) noexcept;

// The UTC clock reading of an absolute second: hour 0 to 23, minute and second 0 to 59.
constexpr Hour_Minute_Second clock_from_seconds(uint64_t absolute_seconds) noexcept;

// The UTC calendar date of an absolute second; exact for every 64-bit input.
constexpr Year_Month_Day _abs_date(uint64_t absolute_seconds) noexcept;

// The UTC clock reading of the second that contains `t`: -1 ns is 23:59:59, -2^63 is 00:12:43.
constexpr Hour_Minute_Second clock_from_time(Time t) noexcept;

// The UTC date of `t`: 0 is 1970-01-01, -1 ns is 1969-12-31, 2^63 - 1 is 2262-04-11 and -2^63
// is 1677-09-21.
constexpr Year_Month_Day date(Time t) noexcept;

// ---------------------------------------------------------------------------------------------
// RFC 3339
// ---------------------------------------------------------------------------------------------
//
// The reader works at fixed byte positions and never reads past `text.size()`:
//
//   YYYY-MM-DD(T|t)hh:mm:ss[.ff][Z|+hh:mm|-hh:mm]
//
// It needs at least 20 bytes; reads exactly two fraction digits (hundredths) when a "." follows
// the seconds and fails with fewer; folds second 60 of minute 59 into 59 and reports a leap
// second; takes any other byte where the zone goes as "no zone" (offset 0); and does not range
// check the offset (+99:99 is 6039 minutes). Bytes after the timestamp are left alone:
// "1996-12-20T00:39:57+01:00xyz" consumes 25 bytes.

// The `count` decimal digits at the start of `s` and true when the byte after them is one of the
// characters of `sep` (UTF-8), or when `sep` is empty. Fails with value 0 when `s` is too short
// for the digits and the separator, or a digit is missing; with the digits' value when only the
// separator is wrong. A negative count fails; more than 18 digits wrap modulo 2^64.
Digits_Result scan_digits(std::string_view s, std::string_view sep, int64_t count) noexcept;

// The grammar above, validated by datetime::components_to_datetime; `ok` is false on failure.
Rfc3339_Read _rfc3339_to_components(std::string_view text) noexcept;

// The date-time written in `text`, its UTC offset, whether it named a leap second, and the bytes
// consumed; all zero when the text is no timestamp. Year 0 is read, though no Time holds it.
Rfc3339_Components rfc3339_to_components(std::string_view text) noexcept;

// The written clock reading taken as UTC (the offset is not applied), the offset in minutes and
// the bytes consumed; all zero when the text is no timestamp or its reading lies outside the
// range of Time. `is_leap`, when given, receives the leap flag of every text that reads.
Time_And_Offset rfc3339_to_time_and_offset(std::string_view text, bool* is_leap = nullptr) noexcept;

// The instant in UTC (the offset applied) and the bytes consumed; a zero instant and 0 when the
// text is no timestamp or the instant lies outside the range of Time. `is_leap` as above.
Time_And_Consumed rfc3339_to_time_utc(std::string_view text, bool* is_leap = nullptr) noexcept;

// ---------------------------------------------------------------------------------------------
// The standard library's time types
// ---------------------------------------------------------------------------------------------
//
// For the boundaries with other code: std::chrono, and the timespec and time_t of the C library
// and the system calls. A conversion that can meet a value its target cannot hold returns a
// Time_Result, false beside a zero Time; the others always succeed.
//
//   timespec now{};
//   clock_gettime(CLOCK_REALTIME, &now);
//   auto [t, ok] = core::time::timespec_to_time(now);  // false only beyond 2262
//   std::chrono::sys_time<std::chrono::nanoseconds> s = core::time::time_to_sys_time(t);

using Sys_Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// The same instant: both count nanoseconds since 1970 in 64 bits, so every value has its twin.
Sys_Time time_to_sys_time(Time t) noexcept;
Time sys_time_to_time(Sys_Time t) noexcept;

// The same count of nanoseconds.
std::chrono::nanoseconds duration_to_nanoseconds(Duration d) noexcept;
Duration nanoseconds_to_duration(std::chrono::nanoseconds d) noexcept;

// Whole seconds rounded toward the past and the nanoseconds after them, 0 to 999999999: -1 ns
// is {-1, 999999999}. Every Time has one.
timespec time_to_timespec(Time t) noexcept;

// The instant of a timespec; false when tv_nsec lies outside 0 to 999999999 or the instant
// outside the range of Time ({-9223372037, 145224192} is the first that fits,
// {9223372036, 854775807} the last).
Time_Result timespec_to_time(const timespec& ts) noexcept;

// The whole second that contains the instant, rounded toward the past: -1 ns is -1.
time_t time_to_time_t(Time t) noexcept;

// The instant at the start of a second; false outside -9223372036 to 9223372036.
Time_Result time_t_to_time(time_t seconds) noexcept;

// ---------------------------------------------------------------------------------------------
// Implementation
// ---------------------------------------------------------------------------------------------

namespace detail {

inline constexpr int64_t NANOS_PER_SECOND = 1000000000;
inline constexpr int64_t SECONDS_PER_DAY = 86400;
inline constexpr int64_t NANOS_PER_DAY = SECONDS_PER_DAY * NANOS_PER_SECOND;
inline constexpr datetime::Date_Time UNIX_EPOCH{{1970, 1, 1}, {0, 0, 0, 0}};
inline constexpr datetime::Ordinal UNIX_EPOCH_ORDINAL = 719163;
inline constexpr uint64_t ABSOLUTE_UNIX_EPOCH = 9223372028715321600;
inline constexpr datetime::Ordinal ABSOLUTE_ORIGIN_ORDINAL =
    UNIX_EPOCH_ORDINAL - static_cast<int64_t>(ABSOLUTE_UNIX_EPOCH / SECONDS_PER_DAY);

// Beyond this many days from 1970 no time of day brings an instant into the range of Time.
inline constexpr int64_t MAX_EPOCH_DAYS = 106753;
// The years that hold instants of Time.
inline constexpr int64_t FIRST_YEAR = 1677;
inline constexpr int64_t LAST_YEAR = 2262;

// Whole seconds from 1970 whose instant fits with any fraction from -10^9 to 10^9 nanoseconds.
inline constexpr int64_t SAFE_SECONDS = INT64_MAX / NANOS_PER_SECOND - 1;

// The instant of whole seconds and nanoseconds from the epoch where their 64-bit sum may
// overflow, within a second of either end of Time: summed exactly, then checked. Out of line, so
// that the common path stays small enough to inline.
[[gnu::cold]] constexpr Time_Result time_at_range_end(int64_t seconds, int64_t nanos) noexcept {
  const __int128 total = __int128{seconds} * NANOS_PER_SECOND + nanos;
  if (total < INT64_MIN || total > INT64_MAX) return {};
  return {{static_cast<int64_t>(total)}, true};
}

// The instant of a difference from the epoch, or failure outside the range of Time. The caller
// keeps `days` within MAX_EPOCH_DAYS, so that the seconds fit.
constexpr Time_Result time_since_epoch(datetime::Delta delta) noexcept {
  const int64_t seconds = delta.days * SECONDS_PER_DAY + delta.seconds;
  if (seconds < -SAFE_SECONDS || seconds > SAFE_SECONDS) {
    return time_at_range_end(seconds, delta.nanos);
  }
  return {{seconds * NANOS_PER_SECOND + delta.nanos}, true};
}

// March 1 of this year, divisible by 400 and before the first of Time, is day 0 of the calendar
// on 32 bits.
inline constexpr int64_t SHIFT_YEAR = 1600;
inline constexpr int64_t EPOCH_DAYS_FROM_SHIFT_YEAR =
    UNIX_EPOCH_ORDINAL - datetime::unsafe_date_to_ordinal({SHIFT_YEAR, 3, 1});

// The checks of datetime::components_to_datetime, without building the record.
constexpr bool valid_components(int64_t year, int64_t month, int64_t day, int64_t hour,
                                int64_t minute, int64_t second, int64_t nsec) noexcept {
  return datetime::validate_year_month_day(year, month, day) == datetime::Calendar_Error::None &&
         datetime::validate_hour_minute_second(hour, minute, second, nsec) ==
             datetime::Calendar_Error::None;
}

// The instant of a valid date and time of day, or failure outside the range of Time.
constexpr Time_Result valid_to_time(int64_t year, int64_t month, int64_t day, int64_t second_of_day,
                                    int64_t nsec) noexcept {
  // Only these years hold instants of Time, and they are few enough for 32-bit day counts.
  if (year < FIRST_YEAR || year > LAST_YEAR) return {};
  const uint32_t days_since_shift = datetime::detail::days_since_shifted_origin(
      static_cast<uint32_t>(year - SHIFT_YEAR), static_cast<uint32_t>(month),
      static_cast<uint32_t>(day));
  const int64_t days = int64_t{days_since_shift} - EPOCH_DAYS_FROM_SHIFT_YEAR;
  return time_since_epoch({days, second_of_day, nsec});
}

// The clock reading of a second of the day, [0, 86399].
constexpr Hour_Minute_Second clock_of_day(int64_t second_of_day) noexcept {
  const int64_t hour = second_of_day / 3600;
  const int64_t second_of_hour = second_of_day - hour * 3600;
  const int64_t minute = second_of_hour / 60;
  return {hour, minute, second_of_hour - minute * 60};
}

constexpr Year_Month_Day date_of_ordinal(datetime::Ordinal ordinal) noexcept {
  const datetime::Date date = datetime::unsafe_ordinal_to_date(ordinal);
  return {date.year, Month{date.month}, date.day};
}

}  // namespace detail

constexpr bool is_leap_year(int64_t year) noexcept {
  return datetime::is_leap_year(year);
}

constexpr Time_Result compound_to_time(datetime::Date_Time date_time) noexcept {
  const auto [delta, error] = datetime::subtract_datetimes(date_time, detail::UNIX_EPOCH);
  if (error != datetime::Calendar_Error::None) return {};
  if (delta.days < -detail::MAX_EPOCH_DAYS || delta.days > detail::MAX_EPOCH_DAYS) return {};
  return detail::time_since_epoch(delta);
}

// Always inlined: some compilers would call it, and the call costs a fifth of the work.
[[gnu::always_inline]] constexpr Time_Result components_to_time(int64_t year, int64_t month,
                                                                int64_t day, int64_t hour,
                                                                int64_t minute, int64_t second,
                                                                int64_t nsec) noexcept {
  // Only the years of Time can succeed. Checked first, they make the calendar's own check of the
  // year and that of valid_to_time redundant, and the compiler drops both.
  if (year < detail::FIRST_YEAR || year > detail::LAST_YEAR) return {};
  if (!detail::valid_components(year, month, day, hour, minute, second, nsec)) return {};
  return detail::valid_to_time(year, month, day, hour * 3600 + minute * 60 + second, nsec);
}

constexpr uint64_t _time_abs(Time t) noexcept {
  return static_cast<uint64_t>(datetime::floor_div(t._nsec, detail::NANOS_PER_SECOND)) +
         detail::ABSOLUTE_UNIX_EPOCH;
}

constexpr Hour_Minute_Second clock_from_seconds(uint64_t absolute_seconds) noexcept {
  return detail::clock_of_day(static_cast<int64_t>(absolute_seconds % detail::SECONDS_PER_DAY));
}

constexpr Year_Month_Day _abs_date(uint64_t absolute_seconds) noexcept {
  const auto day = static_cast<int64_t>(absolute_seconds / detail::SECONDS_PER_DAY);
  return detail::date_of_ordinal(day + detail::ABSOLUTE_ORIGIN_ORDINAL);
}

constexpr Hour_Minute_Second clock_from_time(Time t) noexcept {
  // The second of the day from the same flooring division by the day as `date`, which a caller
  // of both then makes once; the absolute second's clock is the same.
  const int64_t nanos_of_day = datetime::divmod(t._nsec, detail::NANOS_PER_DAY).remainder;
  return detail::clock_of_day(nanos_of_day / detail::NANOS_PER_SECOND);
}

constexpr Year_Month_Day date(Time t) noexcept {
  // One flooring division by the day, rather than by the second and then by the day.
  const int64_t day = datetime::floor_div(t._nsec, detail::NANOS_PER_DAY);
  return detail::date_of_ordinal(day + detail::UNIX_EPOCH_ORDINAL);
}

}  // namespace core::time
