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

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <span>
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
  friend constexpr auto operator<=>(Time, Time) = default;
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
// Whole seconds counted from 1970
// ---------------------------------------------------------------------------------------------
// For clocks that UTC moves by an offset, such as a zone's wall clock, whose readings reach a
// little past the range of Time. UNIX_EPOCH_ORDINAL, with the implementation below, is the day
// number (datetime::Ordinal) of 1970-01-01.
//   core::time::unix_seconds_to_date_time(-1, 5);  // 1969-12-31 23:59:59.000000005
//   core::time::date_time_to_unix_seconds({{1970, 1, 2}, {0, 0, 1, 0}});  // {86401, true}
//   core::time::unix_seconds_to_time(86401, 0);     // {86401000000000 ns, true}

struct [[nodiscard]] Unix_Seconds_Result {
  int64_t seconds;  // zero on failure
  bool ok;
  friend constexpr bool operator==(Unix_Seconds_Result, Unix_Seconds_Result) = default;
};

// The UTC reading of a whole second counted from 1970, any 64-bit value, with `nano` (0 to
// 10^9 - 1) as its nanoseconds.
constexpr datetime::Date_Time unix_seconds_to_date_time(int64_t seconds, int32_t nano) noexcept;

// The whole seconds from 1970 to a date-time read as UTC (its nanoseconds left out), and true;
// or 0 and false when its date lies more than 106754 days from 1970, beyond any instant of Time
// and two days either side. The caller validates: an invalid date-time gives an unspecified
// count, never undefined behaviour.
constexpr Unix_Seconds_Result date_time_to_unix_seconds(datetime::Date_Time date_time) noexcept;

// The instant `seconds` after 1970 plus `nanos` (-10^9 to 10^9), and true; or a zero Time and
// false when it lies outside the range of Time.
constexpr Time_Result unix_seconds_to_time(int64_t seconds, int64_t nanos) noexcept;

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

using datetime::detail::Int128;
using datetime::detail::Uint128;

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
  const Int128 total = Int128{seconds} * NANOS_PER_SECOND + nanos;
  if (total < INT64_MIN || total > INT64_MAX) return {};
  return {{static_cast<int64_t>(total)}, true};
}

// The instant of a difference from the epoch, or failure outside the range of Time. The caller
// keeps `days` within MAX_EPOCH_DAYS, so that the seconds fit.
constexpr Time_Result time_since_epoch(datetime::Delta delta) noexcept {
  return unix_seconds_to_time(delta.days * SECONDS_PER_DAY + delta.seconds, delta.nanos);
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

// ⌊x / DIVISOR⌋ for every x below BOUND, as one 32-bit multiplication and a shift. The compiler
// cannot know the bound, and without it reaches for 64-bit products and longer sequences.
// With m = ⌈2^k / d⌉ and m · d = 2^k + e, x · m / 2^k = x / d + x · e / (d · 2^k), which stays
// below the next integer when x · e < 2^k.
template <uint32_t DIVISOR, uint32_t BOUND>
struct Bounded_Division {
  static constexpr int SHIFT = [] {
    for (int k = 0; k < 32; ++k) {
      const uint64_t multiplier = ((uint64_t{1} << k) + DIVISOR - 1) / DIVISOR;
      const uint64_t excess = multiplier * DIVISOR - (uint64_t{1} << k);
      if (uint64_t{BOUND - 1} * excess < uint64_t{1} << k) return k;
    }
    return 32;  // none: refused below
  }();
  static constexpr uint64_t MULTIPLIER = ((uint64_t{1} << SHIFT) + DIVISOR - 1) / DIVISOR;
  static_assert(SHIFT < 32 && uint64_t{BOUND - 1} * MULTIPLIER <= UINT32_MAX,
                "no 32-bit product serves this bound");

  static constexpr uint32_t quotient(uint32_t x) noexcept {
    return x * static_cast<uint32_t>(MULTIPLIER) >> SHIFT;
  }
};

// The clock reading of a second of the day, [0, 86399].
constexpr Hour_Minute_Second clock_of_day(int64_t second_of_day) noexcept {
  const auto second = static_cast<uint32_t>(second_of_day);
  const uint32_t hour = Bounded_Division<3600, 86400>::quotient(second);
  const uint32_t second_of_hour = second - hour * 3600;
  const uint32_t minute = Bounded_Division<60, 3600>::quotient(second_of_hour);
  return {hour, minute, second_of_hour - minute * 60};
}

constexpr Year_Month_Day date_of_ordinal(datetime::Ordinal ordinal) noexcept {
  const datetime::Date date = datetime::unsafe_ordinal_to_date(ordinal);
  return {date.year, Month{date.month}, date.day};
}

}  // namespace detail

// The day number of 1970-01-01, the day of instant 0.
inline constexpr datetime::Ordinal UNIX_EPOCH_ORDINAL = detail::UNIX_EPOCH_ORDINAL;

constexpr datetime::Date_Time unix_seconds_to_date_time(int64_t seconds, int32_t nano) noexcept {
  const auto [day, second_of_day] = datetime::divmod(seconds, detail::SECONDS_PER_DAY);
  const auto [hour, minute, second] = detail::clock_of_day(second_of_day);
  return {
      datetime::unsafe_ordinal_to_date(day + UNIX_EPOCH_ORDINAL),
      {static_cast<int8_t>(hour), static_cast<int8_t>(minute), static_cast<int8_t>(second), nano}};
}

constexpr Unix_Seconds_Result date_time_to_unix_seconds(datetime::Date_Time date_time) noexcept {
  // The ordinal is bounded before the epoch is subtracted: near MIN_DATE the difference would
  // not fit. A reading moved by a UTC offset of up to 26 hours reaches a day past the dates of
  // Time.
  constexpr int64_t REACH = detail::MAX_EPOCH_DAYS + 1;
  const datetime::Ordinal ordinal = datetime::unsafe_date_to_ordinal(date_time.date);
  if (ordinal < UNIX_EPOCH_ORDINAL - REACH || ordinal > UNIX_EPOCH_ORDINAL + REACH) return {};
  const datetime::Time_Of_Day clock = date_time.time;
  return {(ordinal - UNIX_EPOCH_ORDINAL) * detail::SECONDS_PER_DAY + int64_t{clock.hour} * 3600 +
              int64_t{clock.minute} * 60 + clock.second,
          true};
}

constexpr Time_Result unix_seconds_to_time(int64_t seconds, int64_t nanos) noexcept {
  if (seconds < -detail::SAFE_SECONDS || seconds > detail::SAFE_SECONDS) {
    return detail::time_at_range_end(seconds, nanos);
  }
  return {{seconds * detail::NANOS_PER_SECOND + nanos}, true};
}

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

// =============================================================================================
// Clocks, arithmetic that never wraps, RFC 3339 written and read in full, durations read back
// =============================================================================================
//
// Beside the procedures above, and on the same terms: failures are results, nothing allocates
// (the builder form of the writer aside), everything but the clocks is constexpr.
//
//   namespace t = core::time;
//   const t::Tick start = t::tick_now();
//   const t::Time in_an_hour = t::time_add_saturating(t::now(), t::Hour);
//   char text[t::RFC3339_MAX_LENGTH];
//   const auto length = t::time_to_rfc3339(text, in_an_hour, -480, 9);  // "…-08:00"
//   auto [u, offset, is_leap, consumed] = t::parse_rfc3339({text, size_t(length)});
//   auto [d, ok] = t::parse_duration("1h30m");  // 5400 s
//   const t::Duration elapsed = t::tick_since(start);
//
// `Time` compares with ==, <, <= and <=>; `Duration`, a scoped enumeration, compares with the
// built-in operators of its type.

inline constexpr Time MIN_TIME{INT64_MIN};  // 1677-09-21T00:12:43.145224192Z
inline constexpr Time MAX_TIME{INT64_MAX};  // 2262-04-11T23:47:16.854775807Z
inline constexpr Duration MIN_DURATION{INT64_MIN};
inline constexpr Duration MAX_DURATION{INT64_MAX};

// A reading of the monotonic clock: it never steps back and means nothing by itself; only the
// difference of two readings, a Duration, does. A type of its own, so that it cannot be taken
// for an instant.
struct Tick {
  int64_t _nsec;  // nanoseconds since an unspecified start, fixed while the system runs
  friend constexpr bool operator==(Tick, Tick) = default;
  friend constexpr auto operator<=>(Tick, Tick) = default;
};
static_assert(std::is_trivially_copyable_v<Tick>);

struct [[nodiscard]] Duration_Result {
  Duration duration;  // zero on failure
  bool ok;
  friend constexpr bool operator==(Duration_Result, Duration_Result) = default;
};

// A timestamp read in full; zero-filled, with `consumed` 0, on failure.
struct [[nodiscard]] Rfc3339_Parsed {
  Time time;           // the instant in UTC
  int64_t utc_offset;  // minutes east of UTC, -1439 to 1439
  bool is_leap;        // the text named second 60 of minute 59
  int64_t consumed;    // bytes that form the timestamp
  friend constexpr bool operator==(Rfc3339_Parsed, Rfc3339_Parsed) = default;
};

// A text that is one timestamp; zero-filled on failure.
struct [[nodiscard]] Rfc3339_Text {
  Time time;           // the instant in UTC
  int64_t utc_offset;  // minutes east of UTC, -1439 to 1439
  bool ok;
  friend constexpr bool operator==(Rfc3339_Text, Rfc3339_Text) = default;
};

// ---------------------------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------------------------

// The current instant of the system's real-time clock, which may step when it is set; clamped to
// MAX_TIME after 2262.
Time now() noexcept;

// The current reading of the monotonic clock.
Tick tick_now() noexcept;

// end − start, clamped to the range of Duration.
constexpr Duration tick_diff(Tick start, Tick end) noexcept;

// The time elapsed since `start`: tick_diff(start, tick_now()).
Duration tick_since(Tick start) noexcept;

// ---------------------------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------------------------
//
// Each operation comes in two forms. The checked one returns the exact result and true, or zero
// and false when the result lies outside the range of its type. The `_saturating` one returns
// the exact result clamped to that range: MIN_TIME..MAX_TIME or MIN_DURATION..MAX_DURATION.
// Nothing wraps: the most negative Duration has no negation within the range, so negating or
// taking its magnitude fails, or saturates to MAX_DURATION.
//
// Truncation and rounding take a unit, which must be positive: with any other unit the checked
// form fails and the saturating form returns the value unchanged. An instant truncates down,
// toward the past (floor), and rounds to the nearer multiple, a tie going to the later one. A
// duration truncates toward zero and rounds to the nearer multiple, a tie going away from zero:
// -1.5 s rounded to seconds is -2 s.

constexpr Time_Result time_add(Time t, Duration d) noexcept;
constexpr Time time_add_saturating(Time t, Duration d) noexcept;
constexpr Time_Result time_sub(Time t, Duration d) noexcept;
constexpr Time time_sub_saturating(Time t, Duration d) noexcept;
// end − start.
constexpr Duration_Result time_diff(Time end, Time start) noexcept;
constexpr Duration time_diff_saturating(Time end, Time start) noexcept;
constexpr Time_Result time_truncate(Time t, Duration unit) noexcept;
constexpr Time time_truncate_saturating(Time t, Duration unit) noexcept;
constexpr Time_Result time_round(Time t, Duration unit) noexcept;
constexpr Time time_round_saturating(Time t, Duration unit) noexcept;

constexpr Duration_Result duration_add(Duration a, Duration b) noexcept;
constexpr Duration duration_add_saturating(Duration a, Duration b) noexcept;
constexpr Duration_Result duration_sub(Duration a, Duration b) noexcept;
constexpr Duration duration_sub_saturating(Duration a, Duration b) noexcept;
constexpr Duration_Result duration_mul(Duration d, int64_t factor) noexcept;
constexpr Duration duration_mul_saturating(Duration d, int64_t factor) noexcept;
constexpr Duration_Result duration_neg(Duration d) noexcept;
constexpr Duration duration_neg_saturating(Duration d) noexcept;
constexpr Duration_Result duration_abs(Duration d) noexcept;
constexpr Duration duration_abs_saturating(Duration d) noexcept;
constexpr Duration_Result duration_truncate(Duration d, Duration unit) noexcept;
constexpr Duration duration_truncate_saturating(Duration d, Duration unit) noexcept;
constexpr Duration_Result duration_round(Duration d, Duration unit) noexcept;
constexpr Duration duration_round_saturating(Duration d, Duration unit) noexcept;

// ---------------------------------------------------------------------------------------------
// Operators
// ---------------------------------------------------------------------------------------------
//
// The everyday arithmetic, written as with std::chrono:
//
//   const Time later = t + 90 * Minute;
//   const Duration elapsed = later - t;        // 5400 s
//   const Duration each = elapsed / 4 + -Second;
//   if (elapsed > Hour && later < t + 2 * Hour) { ... }
//
// Time ± Duration, Time − Time, Duration ± Duration, Duration × or ÷ an integer, the negation of
// a Duration and the compound assignments are exact, or the program stops: a result outside the
// range of its type (or a division by zero) writes one line to standard error,
// "file(line:column) runtime assertion: Time + Duration overflows", for the expression that
// overflowed, and ends the process with a trap, as a failed runtime assertion does. Which to use:
//
//   - the operators where overflow would be a bug: instants of the next centuries, durations of
//     the program's own making;
//   - the checked procedures above where the operands come from outside (a text read, a
//     setting) and overflow is a case to handle: they return false;
//   - the saturating ones where the ends of the range are fine answers: a deadline, a timeout.
//
// `Time` compares with ==, <, <= and <=>; `Duration`, a scoped enumeration, with the built-in
// comparisons of its type.
//
// A binary operator takes no third parameter, so the place cannot be a defaulted argument of
// the operator itself. It is taken when an operand converts: the right operand of + and −, and
// the integer of × and ÷, arrive as a Located<T>, whose constructor takes the place of the
// expression as its default arguments. (An operator whose operands are all enumerations must
// take the enumeration itself, so the Duration of × and ÷ cannot carry the place.) A negation
// has no other operand: its report names the line of the operator in this header.

// A place in the source, as the runtime's Source_Code_Location has it (this package sits below
// the runtime and keeps its own).
struct Call_Site {
  const char* file;
  int32_t line;
  int32_t column;  // 0 where the compiler does not say

  static constexpr Call_Site current(const char* file = __builtin_FILE(),
                                     int line = __builtin_LINE(),
#if __has_builtin(__builtin_COLUMN)
                                     int column = __builtin_COLUMN()
#else
                                     int column = 0
#endif
                                         ) noexcept {
    return {file, line, column};
  }
};

// An operand with the place of the expression that uses it.
template <class T>
struct Located {
  T value;
  Call_Site site;
  // Implicit on purpose: the conversion is where the place is taken.
  constexpr Located(T operand, Call_Site place = Call_Site::current()) noexcept  // NOLINT
      : value{operand}, site{place} {}
};

constexpr Time operator+(Time t, Located<Duration> d) noexcept;
constexpr Time operator-(Time t, Located<Duration> d) noexcept;
// end − start.
constexpr Duration operator-(Time end, Located<Time> start) noexcept;
constexpr Duration operator+(Duration a, Located<Duration> b) noexcept;
constexpr Duration operator-(Duration a, Located<Duration> b) noexcept;
constexpr Duration operator-(Duration d) noexcept;
constexpr Duration operator*(Duration d, Located<int64_t> factor) noexcept;
constexpr Duration operator*(Located<int64_t> factor, Duration d) noexcept;
// Truncated toward zero, as integers divide.
constexpr Duration operator/(Duration d, Located<int64_t> divisor) noexcept;
// A fractional factor or divisor would be truncated to an integer without a word: refused.
template <std::floating_point F>
Duration operator*(Duration, F) = delete;
template <std::floating_point F>
Duration operator*(F, Duration) = delete;
template <std::floating_point F>
Duration operator/(Duration, F) = delete;

constexpr Time& operator+=(Time& t, Located<Duration> d) noexcept;
constexpr Time& operator-=(Time& t, Located<Duration> d) noexcept;
constexpr Duration& operator+=(Duration& a, Located<Duration> b) noexcept;
constexpr Duration& operator-=(Duration& a, Located<Duration> b) noexcept;
constexpr Duration& operator*=(Duration& d, Located<int64_t> factor) noexcept;
constexpr Duration& operator/=(Duration& d, Located<int64_t> divisor) noexcept;

// ---------------------------------------------------------------------------------------------
// Unix counts
// ---------------------------------------------------------------------------------------------
//
// Whole seconds, milliseconds or microseconds since 1970-01-01T00:00:00 UTC, as other systems
// store and send them:
//
//   const int64_t ms = core::time::time_to_unix_milliseconds(t);
//   auto [u, ok] = core::time::unix_milliseconds_to_time(ms);  // t truncated to the millisecond
//
// To a count: rounded toward the past, so that -1 ns is -1 of each unit; every Time has one.
// From a count: false beside a zero Time when the instant lies outside the range of Time; the
// `_saturating` twin clamps to MIN_TIME..MAX_TIME instead.

constexpr int64_t time_to_unix_seconds(Time t) noexcept;
constexpr int64_t time_to_unix_milliseconds(Time t) noexcept;
constexpr int64_t time_to_unix_microseconds(Time t) noexcept;
constexpr Time_Result unix_seconds_to_time(int64_t seconds) noexcept;
constexpr Time unix_seconds_to_time_saturating(int64_t seconds) noexcept;
constexpr Time_Result unix_milliseconds_to_time(int64_t milliseconds) noexcept;
constexpr Time unix_milliseconds_to_time_saturating(int64_t milliseconds) noexcept;
constexpr Time_Result unix_microseconds_to_time(int64_t microseconds) noexcept;
constexpr Time unix_microseconds_to_time_saturating(int64_t microseconds) noexcept;

// ---------------------------------------------------------------------------------------------
// RFC 3339 written and read in full
// ---------------------------------------------------------------------------------------------

// The fraction setting that writes the nanoseconds without their trailing zeros, and no point
// when they are all zero; the others are a fixed count of digits, 0 to 9.
inline constexpr int64_t RFC3339_SHORTEST = -1;

// The longest text written: "2262-04-11T23:47:16.854775807+23:59".
inline constexpr std::size_t RFC3339_MAX_LENGTH = 35;

// Writes `t` as "YYYY-MM-DDThh:mm:ss[.f…](Z|±hh:mm)" into `out` and returns the length. The
// clock reading is the local one, the instant plus `utc_offset` minutes (-1439 to 1439); offset
// 0 is written "Z". The fraction is truncated, never rounded, so that it cannot carry into the
// next second (or year). Returns 0 and writes nothing when `out` is too short, or the offset or
// the fraction setting is out of range.
constexpr int64_t time_to_rfc3339(std::span<char> out, Time t, int64_t utc_offset,
                                  int64_t fraction) noexcept;

// Appends the text of time_to_rfc3339 to `builder`, a core::strings::String_Builder or any
// builder that `write_bytes(builder, std::span<const std::byte>)` appends to, and returns what
// that returned: the bytes appended. 0 for an offset or fraction setting out of range.
template <class Builder>
int64_t append_rfc3339(Builder& builder, Time t, int64_t utc_offset, int64_t fraction) noexcept;

// Reads a whole RFC 3339 timestamp from the start of `text`, at full precision:
//
//   YYYY-MM-DD(T|t)hh:mm:ss[.d…](Z|z|+hh:mm|-hh:mm)
//
// The zone designator must be present; its hours are 00 to 23, its minutes 00 to 59. The first
// nine fraction digits are kept exactly and any further ones read and dropped. Second 60 of
// minute 59 reads as 59 and sets `is_leap`. Returns the instant in UTC, the offset, the leap
// flag and the bytes consumed; anything malformed or out of range, an instant outside the range
// of Time included, returns zeros with `consumed` 0. Never reads past `text.size()` and never
// looks beyond the timestamp. The reader above, which the program's checks fix, stays as it is.
constexpr Rfc3339_Parsed parse_rfc3339(std::string_view text) noexcept;

// A text that is one RFC 3339 timestamp and nothing else, read as parse_rfc3339 reads it: the
// instant in UTC, the offset in minutes and true; zeros and false when the text is no timestamp
// or anything follows it. The reader to use for a value that stands alone (a field, a line, an
// argument); parse_rfc3339 is for a timestamp at the start of a longer text.
//
//   auto [t, utc_offset, ok] = core::time::parse_rfc3339_text("1985-04-12T23:20:50.52+02:00");
constexpr Rfc3339_Text parse_rfc3339_text(std::string_view text) noexcept;

// ---------------------------------------------------------------------------------------------
// Durations read back
// ---------------------------------------------------------------------------------------------

// Reads a Duration as the formatter writes it ("1h2m3.5s", "-1.5µs", "0s") and more:
//
//   [+|-] element… | 0        element: digits [. digits] unit, at least one digit in all
//   unit: ns, us, µs (U+00B5), μs (U+03BC), ms, s, m, h
//
// Elements add up ("1h1h" is two hours). Each is exact to the nanosecond and truncated toward
// zero beyond it: "1.9999999999s" is 1999999999 ns. The whole text must be a duration: any other
// byte, a number without a unit, an empty text, a lone sign or a total outside the range of
// Duration (which reaches "-2562047h47m16.854775808s") gives zero and false.
constexpr Duration_Result parse_duration(std::string_view text) noexcept;

// The longest text duration_to_text writes: "-2562047h47m16.854775808s".
inline constexpr std::size_t DURATION_MAX_LENGTH = 25;

// Writes `d` in the shortest units that hold it exactly, the text parse_duration reads back:
// "1h0m0s", "1h2m3.5s", "1.5µs" (µ as U+00B5), "-1s", "0s". From a second on, hours, minutes
// and seconds with the fraction of a second; below it the largest of ms, µs and ns that keeps a
// whole number before the point. Returns the length; 0, writing nothing, when `out` is too short.
//
//   char text[core::time::DURATION_MAX_LENGTH];
//   const int64_t length = core::time::duration_to_text(text, 90 * core::time::Minute);  //
//   "1h30m0s"
int64_t duration_to_text(std::span<char> out, Duration d) noexcept;

// ---------------------------------------------------------------------------------------------
// Implementation of the clocks, the arithmetic, the writer and the readers
// ---------------------------------------------------------------------------------------------

namespace detail {

constexpr int64_t nanos_of(Duration d) noexcept {
  return static_cast<int64_t>(d);
}

constexpr int64_t saturate(Int128 value) noexcept {
  if (value < INT64_MIN) return INT64_MIN;
  if (value > INT64_MAX) return INT64_MAX;
  return static_cast<int64_t>(value);
}

constexpr bool fits_64(Int128 value) noexcept {
  return value >= INT64_MIN && value <= INT64_MAX;
}

constexpr Time_Result checked_time(Int128 nanos) noexcept {
  if (!fits_64(nanos)) return {};
  return {{static_cast<int64_t>(nanos)}, true};
}

constexpr Duration_Result checked_duration(Int128 nanos) noexcept {
  if (!fits_64(nanos)) return {};
  return {Duration{static_cast<int64_t>(nanos)}, true};
}

// The multiple of `unit` (positive) at or below `value`, exactly: it may lie below INT64_MIN.
constexpr Int128 floor_multiple(int64_t value, int64_t unit) noexcept {
  return Int128{value} - datetime::divmod(value, unit).remainder;
}

// The nearer multiple of `unit` (positive), a tie going up.
constexpr Int128 round_half_up(int64_t value, int64_t unit) noexcept {
  const int64_t below = datetime::divmod(value, unit).remainder;  // [0, unit)
  const Int128 floor = Int128{value} - below;
  return below >= unit - below ? floor + unit : floor;
}

// The multiple of `unit` (positive) between zero and `value`.
constexpr Int128 truncate_multiple(int64_t value, int64_t unit) noexcept {
  return Int128{value} - value % unit;
}

// The nearer multiple of `unit` (positive), a tie going away from zero.
constexpr Int128 round_half_away(int64_t value, int64_t unit) noexcept {
  const int64_t rest = value % unit;  // the sign of value, |rest| < unit
  const int64_t magnitude = rest < 0 ? -rest : rest;
  const Int128 toward_zero = Int128{value} - rest;
  if (magnitude < unit - magnitude) return toward_zero;
  return value < 0 ? toward_zero - unit : toward_zero + unit;
}

}  // namespace detail

constexpr Duration tick_diff(Tick start, Tick end) noexcept {
  return Duration{detail::saturate(detail::Int128{end._nsec} - start._nsec)};
}

// The compilers' overflow checks: the answers of a 128-bit sum, for the cost of a flag test.
constexpr Time_Result time_add(Time t, Duration d) noexcept {
  int64_t nanos = 0;
  if (__builtin_add_overflow(t._nsec, detail::nanos_of(d), &nanos)) return {};
  return {{nanos}, true};
}
constexpr Time time_add_saturating(Time t, Duration d) noexcept {
  return {detail::saturate(detail::Int128{t._nsec} + detail::nanos_of(d))};
}
constexpr Time_Result time_sub(Time t, Duration d) noexcept {
  int64_t nanos = 0;
  if (__builtin_sub_overflow(t._nsec, detail::nanos_of(d), &nanos)) return {};
  return {{nanos}, true};
}
constexpr Time time_sub_saturating(Time t, Duration d) noexcept {
  return {detail::saturate(detail::Int128{t._nsec} - detail::nanos_of(d))};
}
constexpr Duration_Result time_diff(Time end, Time start) noexcept {
  return detail::checked_duration(detail::Int128{end._nsec} - start._nsec);
}
constexpr Duration time_diff_saturating(Time end, Time start) noexcept {
  return Duration{detail::saturate(detail::Int128{end._nsec} - start._nsec)};
}
constexpr Time_Result time_truncate(Time t, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return {};
  return detail::checked_time(detail::floor_multiple(t._nsec, detail::nanos_of(unit)));
}
constexpr Time time_truncate_saturating(Time t, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return t;
  return {detail::saturate(detail::floor_multiple(t._nsec, detail::nanos_of(unit)))};
}
constexpr Time_Result time_round(Time t, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return {};
  return detail::checked_time(detail::round_half_up(t._nsec, detail::nanos_of(unit)));
}
constexpr Time time_round_saturating(Time t, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return t;
  return {detail::saturate(detail::round_half_up(t._nsec, detail::nanos_of(unit)))};
}

constexpr Duration_Result duration_add(Duration a, Duration b) noexcept {
  return detail::checked_duration(detail::Int128{detail::nanos_of(a)} + detail::nanos_of(b));
}
constexpr Duration duration_add_saturating(Duration a, Duration b) noexcept {
  return Duration{detail::saturate(detail::Int128{detail::nanos_of(a)} + detail::nanos_of(b))};
}
constexpr Duration_Result duration_sub(Duration a, Duration b) noexcept {
  return detail::checked_duration(detail::Int128{detail::nanos_of(a)} - detail::nanos_of(b));
}
constexpr Duration duration_sub_saturating(Duration a, Duration b) noexcept {
  return Duration{detail::saturate(detail::Int128{detail::nanos_of(a)} - detail::nanos_of(b))};
}
// The product of two 64-bit numbers fits in 127 bits.
constexpr Duration_Result duration_mul(Duration d, int64_t factor) noexcept {
  return detail::checked_duration(detail::Int128{detail::nanos_of(d)} * factor);
}
constexpr Duration duration_mul_saturating(Duration d, int64_t factor) noexcept {
  return Duration{detail::saturate(detail::Int128{detail::nanos_of(d)} * factor)};
}
constexpr Duration_Result duration_neg(Duration d) noexcept {
  return detail::checked_duration(-detail::Int128{detail::nanos_of(d)});
}
constexpr Duration duration_neg_saturating(Duration d) noexcept {
  return Duration{detail::saturate(-detail::Int128{detail::nanos_of(d)})};
}
constexpr Duration_Result duration_abs(Duration d) noexcept {
  const detail::Int128 nanos = detail::nanos_of(d);
  return detail::checked_duration(nanos < 0 ? -nanos : nanos);
}
constexpr Duration duration_abs_saturating(Duration d) noexcept {
  const detail::Int128 nanos = detail::nanos_of(d);
  return Duration{detail::saturate(nanos < 0 ? -nanos : nanos)};
}
// Truncation toward zero never leaves the range; only the unit can fail.
constexpr Duration_Result duration_truncate(Duration d, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return {};
  return detail::checked_duration(
      detail::truncate_multiple(detail::nanos_of(d), detail::nanos_of(unit)));
}
constexpr Duration duration_truncate_saturating(Duration d, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return d;
  return Duration{
      detail::saturate(detail::truncate_multiple(detail::nanos_of(d), detail::nanos_of(unit)))};
}
constexpr Duration_Result duration_round(Duration d, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return {};
  return detail::checked_duration(
      detail::round_half_away(detail::nanos_of(d), detail::nanos_of(unit)));
}
constexpr Duration duration_round_saturating(Duration d, Duration unit) noexcept {
  if (detail::nanos_of(unit) <= 0) return d;
  return Duration{
      detail::saturate(detail::round_half_away(detail::nanos_of(d), detail::nanos_of(unit)))};
}

namespace detail {

// Writes "file(line:column) runtime assertion: <message>" to standard error and traps.
[[noreturn, gnu::cold]] void report_overflow(const char* message, Call_Site site) noexcept;

// The result of an operator, or the report at its expression.
constexpr Time time_or_report(Time_Result result, const char* message, Call_Site site) noexcept {
  if (!result.ok) [[unlikely]] {
    report_overflow(message, site);
  }
  return result.time;
}

constexpr Duration duration_or_report(Duration_Result result, const char* message,
                                      Call_Site site) noexcept {
  if (!result.ok) [[unlikely]] {
    report_overflow(message, site);
  }
  return result.duration;
}

// d / divisor where it is defined: not by zero, and not MIN_DURATION by -1, whose quotient is
// one beyond MAX_DURATION.
constexpr Duration_Result duration_div(Duration d, int64_t divisor) noexcept {
  if (divisor == 0 || (divisor == -1 && d == MIN_DURATION)) return {};
  return {Duration{nanos_of(d) / divisor}, true};
}

}  // namespace detail

constexpr Time operator+(Time t, Located<Duration> d) noexcept {
  return detail::time_or_report(time_add(t, d.value), "Time + Duration overflows", d.site);
}
constexpr Time operator-(Time t, Located<Duration> d) noexcept {
  return detail::time_or_report(time_sub(t, d.value), "Time - Duration overflows", d.site);
}
constexpr Duration operator-(Time end, Located<Time> start) noexcept {
  return detail::duration_or_report(time_diff(end, start.value), "Time - Time overflows",
                                    start.site);
}
constexpr Duration operator+(Duration a, Located<Duration> b) noexcept {
  return detail::duration_or_report(duration_add(a, b.value), "Duration + Duration overflows",
                                    b.site);
}
constexpr Duration operator-(Duration a, Located<Duration> b) noexcept {
  return detail::duration_or_report(duration_sub(a, b.value), "Duration - Duration overflows",
                                    b.site);
}
constexpr Duration operator-(Duration d) noexcept {
  return detail::duration_or_report(duration_neg(d), "-Duration overflows", Call_Site::current());
}
constexpr Duration operator*(Duration d, Located<int64_t> factor) noexcept {
  return detail::duration_or_report(duration_mul(d, factor.value), "Duration * integer overflows",
                                    factor.site);
}
constexpr Duration operator*(Located<int64_t> factor, Duration d) noexcept {
  return detail::duration_or_report(duration_mul(d, factor.value), "integer * Duration overflows",
                                    factor.site);
}
constexpr Duration operator/(Duration d, Located<int64_t> divisor) noexcept {
  return detail::duration_or_report(detail::duration_div(d, divisor.value),
                                    "Duration / integer overflows or divides by zero",
                                    divisor.site);
}

constexpr Time& operator+=(Time& t, Located<Duration> d) noexcept {
  return t = t + d;
}
constexpr Time& operator-=(Time& t, Located<Duration> d) noexcept {
  return t = t - d;
}
constexpr Duration& operator+=(Duration& a, Located<Duration> b) noexcept {
  return a = a + b;
}
constexpr Duration& operator-=(Duration& a, Located<Duration> b) noexcept {
  return a = a - b;
}
constexpr Duration& operator*=(Duration& d, Located<int64_t> factor) noexcept {
  return d = d * factor;
}
constexpr Duration& operator/=(Duration& d, Located<int64_t> divisor) noexcept {
  return d = d / divisor;
}

namespace detail {

inline constexpr int64_t NANOS_PER_MILLISECOND = 1000000;
inline constexpr int64_t NANOS_PER_MICROSECOND = 1000;

constexpr Int128 unix_nanos(int64_t count, int64_t nanos_per_unit) noexcept {
  return Int128{count} * nanos_per_unit;
}

}  // namespace detail

constexpr int64_t time_to_unix_seconds(Time t) noexcept {
  return datetime::floor_div(t._nsec, detail::NANOS_PER_SECOND);
}
constexpr int64_t time_to_unix_milliseconds(Time t) noexcept {
  return datetime::floor_div(t._nsec, detail::NANOS_PER_MILLISECOND);
}
constexpr int64_t time_to_unix_microseconds(Time t) noexcept {
  return datetime::floor_div(t._nsec, detail::NANOS_PER_MICROSECOND);
}
constexpr Time_Result unix_seconds_to_time(int64_t seconds) noexcept {
  return unix_seconds_to_time(seconds, 0);
}
constexpr Time unix_seconds_to_time_saturating(int64_t seconds) noexcept {
  return {detail::saturate(detail::unix_nanos(seconds, detail::NANOS_PER_SECOND))};
}
constexpr Time_Result unix_milliseconds_to_time(int64_t milliseconds) noexcept {
  return detail::checked_time(detail::unix_nanos(milliseconds, detail::NANOS_PER_MILLISECOND));
}
constexpr Time unix_milliseconds_to_time_saturating(int64_t milliseconds) noexcept {
  return {detail::saturate(detail::unix_nanos(milliseconds, detail::NANOS_PER_MILLISECOND))};
}
constexpr Time_Result unix_microseconds_to_time(int64_t microseconds) noexcept {
  return detail::checked_time(detail::unix_nanos(microseconds, detail::NANOS_PER_MICROSECOND));
}
constexpr Time unix_microseconds_to_time_saturating(int64_t microseconds) noexcept {
  return {detail::saturate(detail::unix_nanos(microseconds, detail::NANOS_PER_MICROSECOND))};
}

namespace detail {

// "00" to "99", two characters each.
constexpr std::array<char, 200> digit_pairs() noexcept {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

inline constexpr std::array<char, 200> DIGIT_PAIRS = digit_pairs();

// Writes `value`, [0, 99], as two digits at `at`: one 16-bit copy at run time.
constexpr void put_two_digits(char* at, uint32_t value) noexcept {
  const std::size_t pair = std::size_t{2} * value;
  if (std::is_constant_evaluated()) {
    at[0] = DIGIT_PAIRS[pair];
    at[1] = DIGIT_PAIRS[pair + 1];
  } else {
    std::memcpy(at, &DIGIT_PAIRS[pair], 2);
  }
}

inline constexpr std::array<uint32_t, 10> POWERS_OF_10{
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The nine digits of a fraction of a second: the first, and the other eight as the bytes of a
// word in reading order, from its top byte down. The eight are split into halves, the halves
// into pairs and the pairs into digits, each step in every lane of the word at once: a lane
// holds at most 9999, then 99, then 9, so that no product reaches the next lane. Each step keeps
// the remainder r of a lane x in its lower half and moves the quotient q to its upper one as
// x + q · (2^w − d), one multiplication.
struct Fraction_Digits {
  uint32_t first;  // [0, 9]
  uint64_t rest;   // eight bytes, each [0, 9]
};

constexpr uint64_t split_lanes(uint64_t lanes, uint64_t quotients, int width,
                               uint64_t divisor) noexcept {
  return lanes + quotients * ((uint64_t{1} << width) - divisor);
}

// Every lane of `lanes`, WIDTH bits each and below BOUND, divided by DIVISOR at once, the
// quotients in the low bits of their lanes: one multiplication by Bounded_Division's constants, a
// shift and a mask.
template <uint32_t DIVISOR, uint32_t BOUND, int WIDTH>
constexpr uint64_t lane_quotients(uint64_t lanes) noexcept {
  using Division = Bounded_Division<DIVISOR, BOUND>;
  constexpr int QUOTIENT_BITS = std::bit_width((BOUND - 1) / DIVISOR);
  // A lane's product stays within its lane; the next lane's, shifted down with it, starts above
  // this lane's quotient.
  static_assert(uint64_t{BOUND - 1} * Division::MULTIPLIER < uint64_t{1} << WIDTH);
  static_assert(WIDTH - Division::SHIFT >= QUOTIENT_BITS);
  constexpr uint64_t MASK = [] {
    uint64_t mask = 0;
    for (int lane = 0; lane < 64; lane += WIDTH)
      mask |= ((uint64_t{1} << QUOTIENT_BITS) - 1) << lane;
    return mask;
  }();
  return (lanes * Division::MULTIPLIER >> Division::SHIFT) & MASK;
}

constexpr Fraction_Digits fraction_digits(uint32_t nanos) noexcept {
  const uint32_t first = nanos / 100000000;
  const uint32_t rest = nanos - first * 100000000;
  const uint64_t halves = split_lanes(rest, rest / 10000, 32, 10000);
  const uint64_t pairs = split_lanes(halves, lane_quotients<100, 10000, 32>(halves), 16, 100);
  return {first, split_lanes(pairs, lane_quotients<10, 100, 16>(pairs), 8, 10)};
}

// The digits of a fraction without its trailing zeros: 0 when it is zero.
constexpr int64_t shortest_fraction_digits(Fraction_Digits digits) noexcept {
  if (digits.rest == 0) return digits.first == 0 ? 0 : 1;
  return 1 + 8 - (std::countr_zero(digits.rest) >> 3);  // a zero digit is a zero byte
}

// Writes the first `count` (0 to 8) bytes of `word`, its top byte first, at `at`.
constexpr void put_word_bytes(char* at, uint64_t word, std::size_t count) noexcept {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  const auto bytes = std::bit_cast<std::array<char, 8>>(word);
  if (std::is_constant_evaluated()) {
    for (std::size_t i = 0; i < count; ++i) at[i] = bytes[i];
    return;
  }
  if (count == 8) {  // the common case: nine digits
    std::memcpy(at, bytes.data(), 8);
    return;
  }
  std::size_t i = 0;
  if ((count & 4) != 0) {
    std::memcpy(at, bytes.data(), 4);
    i = 4;
  }
  if ((count & 2) != 0) {
    std::memcpy(at + i, bytes.data() + i, 2);
    i += 2;
  }
  if ((count & 1) != 0) at[i] = bytes[i];
}

// Writes the first `count` (1 to 9) digits of a fraction: the fraction truncated.
constexpr void put_fraction(char* at, Fraction_Digits digits, std::size_t count) noexcept {
  constexpr uint64_t ZEROS = 0x3030303030303030;  // '0' in every byte
  at[0] = static_cast<char>('0' + digits.first);
  put_word_bytes(at + 1, digits.rest | ZEROS, count - 1);
}

inline constexpr int64_t MAX_OFFSET_MINUTES = 1439;  // 23:59
inline constexpr std::size_t CLOCK_LENGTH = 19;      // "YYYY-MM-DDThh:mm:ss"
inline constexpr std::size_t OFFSET_LENGTH = 6;      // "+hh:mm"

// An instant as the writers read it: the local seconds counted from March 1 of SHIFT_YEAR,
// positive and below 2^35 for every instant of Time and every offset below a day, and the
// nanoseconds of the second.
struct Local_Reading {
  uint64_t seconds;
  uint32_t nanos;
};

// Unsigned divisions only: 10^9 = 2^9 · ODD_PART, so that ⌊t / 10^9⌋ = ⌊⌊t / 2^9⌋ / ODD_PART⌋,
// and ⌊t / 2^9⌋ plus SECONDS_FROM_SHIFT_YEAR · ODD_PART is positive and below 2^56: its quotient
// counts the seconds from SHIFT_YEAR at once.
inline constexpr int NANOS_TWOS = 9;
inline constexpr int64_t NANOS_ODD_PART = NANOS_PER_SECOND >> NANOS_TWOS;
inline constexpr int64_t SECONDS_FROM_SHIFT_YEAR = EPOCH_DAYS_FROM_SHIFT_YEAR * SECONDS_PER_DAY;
inline constexpr uint64_t SHIFT_YEAR_BIAS =
    static_cast<uint64_t>(SECONDS_FROM_SHIFT_YEAR * NANOS_ODD_PART);
static_assert(NANOS_ODD_PART << NANOS_TWOS == NANOS_PER_SECOND);
static_assert((INT64_MIN >> NANOS_TWOS) + SECONDS_FROM_SHIFT_YEAR * NANOS_ODD_PART >= 0);
static_assert(static_cast<uint64_t>(INT64_MAX >> NANOS_TWOS) + SHIFT_YEAR_BIAS < uint64_t{1} << 56);
// A local reading, the first or last second of Time moved by less than a day, lies in [0, 2^35).
static_assert(INT64_MIN / NANOS_PER_SECOND - 1 - SECONDS_PER_DAY + SECONDS_FROM_SHIFT_YEAR > 0);
static_assert(INT64_MAX / NANOS_PER_SECOND + SECONDS_PER_DAY + SECONDS_FROM_SHIFT_YEAR <
              (int64_t{1} << 35));

// ⌊x / ODD_PART⌋ for x below 2^56, by one multiplication: ODD_PART_RECIPROCAL = ⌈2^77 / ODD_PART⌉
// exceeds 2^77 / ODD_PART by less than 2^21 / ODD_PART, which moves x · ODD_PART_RECIPROCAL / 2^77
// above x / ODD_PART by less than 1 / ODD_PART: never past the next integer.
inline constexpr int ODD_PART_SHIFT = 77;
inline constexpr uint64_t ODD_PART_RECIPROCAL = static_cast<uint64_t>(
    ((static_cast<Uint128>(1) << ODD_PART_SHIFT) + NANOS_ODD_PART - 1) / NANOS_ODD_PART);
static_assert(NANOS_ODD_PART < int64_t{1} << (ODD_PART_SHIFT - 56));

constexpr uint64_t divide_by_odd_part(uint64_t x) noexcept {
  return static_cast<uint64_t>(static_cast<Uint128>(x) * ODD_PART_RECIPROCAL >> ODD_PART_SHIFT);
}

// The reading of `t` at `utc_offset_seconds` (less than a day either way) east of UTC.
constexpr Local_Reading local_reading(Time t, int64_t utc_offset_seconds) noexcept {
  const uint64_t seconds =  // ⌊t / 10^9⌋ + SECONDS_FROM_SHIFT_YEAR
      divide_by_odd_part(static_cast<uint64_t>(t._nsec >> NANOS_TWOS) + SHIFT_YEAR_BIAS);
  // t − ⌊t / 10^9⌋ · 10^9 is [0, 10^9): its low 32 bits are exact.
  const auto nanos = static_cast<uint32_t>(
      static_cast<uint64_t>(t._nsec) -
      (seconds - static_cast<uint64_t>(SECONDS_FROM_SHIFT_YEAR)) * NANOS_PER_SECOND);
  return {seconds + static_cast<uint64_t>(utc_offset_seconds), nanos};
}

// The text of every local year of Time, "YYYY", and of every day of a year counted from March 1,
// "-MM-DDT": one load each in place of divisions and of a store per field.
using Year_Text = std::array<char, 4>;
using Month_Day_Text = std::array<char, 8>;  // the last byte is the hour's, written after it

inline constexpr std::size_t YEARS_OF_TIME = LAST_YEAR - FIRST_YEAR + 1;

constexpr std::array<Year_Text, YEARS_OF_TIME> year_texts() noexcept {
  std::array<Year_Text, YEARS_OF_TIME> texts{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto year = static_cast<uint32_t>(FIRST_YEAR) + static_cast<uint32_t>(i);
    put_two_digits(texts[i].data(), year / 100);
    put_two_digits(texts[i].data() + 2, year % 100);
  }
  return texts;
}

inline constexpr std::array<Year_Text, YEARS_OF_TIME> YEAR_TEXTS = year_texts();

inline constexpr uint32_t DAYS_IN_LEAP_YEAR = 366;

constexpr std::array<Month_Day_Text, DAYS_IN_LEAP_YEAR> month_day_texts() noexcept {
  std::array<Month_Day_Text, DAYS_IN_LEAP_YEAR> texts{};
  // The year that ends with the leap day of a four-year cycle: its fourth.
  constexpr uint32_t LEAP_YEAR_START = 3 * 365;
  for (uint32_t day = 0; day < DAYS_IN_LEAP_YEAR; ++day) {
    const datetime::detail::Month_Day month_day =
        datetime::detail::century_of_day(LEAP_YEAR_START + day).date.month_day;
    Month_Day_Text& text = texts[day];
    text = {'-', '0', '0', '-', '0', '0', 'T', '0'};
    put_two_digits(text.data() + 1, static_cast<uint32_t>(month_day.month));
    put_two_digits(text.data() + 4, static_cast<uint32_t>(month_day.day));
  }
  return texts;
}

inline constexpr std::array<Month_Day_Text, DAYS_IN_LEAP_YEAR> MONTH_DAY_TEXTS = month_day_texts();

// Copies `text` to `at`: one move at run time.
template <std::size_t N>
constexpr void put_text(char* at, const std::array<char, N>& text) noexcept {
  if (std::is_constant_evaluated()) {
    for (std::size_t i = 0; i < N; ++i) at[i] = text[i];
  } else {
    std::memcpy(at, text.data(), N);
  }
}

// A date as the writer finds its texts: the year from FIRST_YEAR and the day of the year from
// March 1. A local reading lies within a day of an instant of Time, and so within its years.
struct Written_Date {
  uint32_t year;
  uint32_t day_of_year;
};

// The date of a day counted from March 1 of SHIFT_YEAR that lies within the local years of Time.
constexpr Written_Date written_date(uint32_t days) noexcept {
  const datetime::detail::Century_Of_Day day = datetime::detail::century_of_day(days);
  return {100 * day.century + day.date.year - static_cast<uint32_t>(FIRST_YEAR - SHIFT_YEAR),
          day.date.day_of_year};
}

}  // namespace detail

constexpr int64_t time_to_rfc3339(std::span<char> out, Time t, int64_t utc_offset,
                                  int64_t fraction) noexcept {
  if (utc_offset < -detail::MAX_OFFSET_MINUTES || utc_offset > detail::MAX_OFFSET_MINUTES ||
      fraction < RFC3339_SHORTEST || fraction > 9) {
    return 0;
  }
  const detail::Local_Reading local = detail::local_reading(t, utc_offset * 60);
  const detail::Fraction_Digits fraction_digits = detail::fraction_digits(local.nanos);
  const int64_t digits =
      fraction == RFC3339_SHORTEST ? detail::shortest_fraction_digits(fraction_digits) : fraction;
  const std::size_t fraction_length = digits == 0 ? 0 : static_cast<std::size_t>(digits) + 1;
  const std::size_t zone_length = utc_offset == 0 ? 1 : detail::OFFSET_LENGTH;
  const std::size_t length = detail::CLOCK_LENGTH + fraction_length + zone_length;
  if (out.size() < length) return 0;

  const detail::Written_Date date =
      detail::written_date(static_cast<uint32_t>(local.seconds / detail::SECONDS_PER_DAY));
  const auto clock =
      detail::clock_of_day(static_cast<int64_t>(local.seconds % detail::SECONDS_PER_DAY));
  char* at = out.data();
  detail::put_text(at, detail::YEAR_TEXTS[date.year]);
  detail::put_text(at + 4, detail::MONTH_DAY_TEXTS[date.day_of_year]);
  detail::put_two_digits(at + 11, static_cast<uint32_t>(clock.hour));
  at[13] = ':';
  detail::put_two_digits(at + 14, static_cast<uint32_t>(clock.minute));
  at[16] = ':';
  detail::put_two_digits(at + 17, static_cast<uint32_t>(clock.second));
  at += detail::CLOCK_LENGTH;

  if (digits != 0) {
    *at = '.';
    detail::put_fraction(at + 1, fraction_digits, static_cast<std::size_t>(digits));
    at += fraction_length;
  }

  if (utc_offset == 0) {
    *at = 'Z';
  } else {
    const bool west = utc_offset < 0;
    const auto magnitude = static_cast<uint32_t>(west ? -utc_offset : utc_offset);
    const uint32_t hours =
        detail::Bounded_Division<60, detail::MAX_OFFSET_MINUTES + 1>::quotient(magnitude);
    at[0] = west ? '-' : '+';
    detail::put_two_digits(at + 1, hours);
    at[3] = ':';
    detail::put_two_digits(at + 4, magnitude - hours * 60);
  }
  return static_cast<int64_t>(length);
}

template <class Builder>
int64_t append_rfc3339(Builder& builder, Time t, int64_t utc_offset, int64_t fraction) noexcept {
  std::array<char, RFC3339_MAX_LENGTH> text{};
  const int64_t length = time_to_rfc3339(text, t, utc_offset, fraction);
  if (length == 0) return 0;
  return write_bytes(builder,
                     std::as_bytes(std::span{text.data(), static_cast<std::size_t>(length)}));
}

namespace detail {

// The digit at `at` as a number, or a value above 9 when it is no digit.
constexpr uint32_t digit_at(std::string_view text, std::size_t at) noexcept {
  return static_cast<uint32_t>(static_cast<unsigned char>(text[at])) - uint32_t{'0'};
}

// Two digits make at most 99, whose bits (and those of any two of them or-ed) stay below 128.
inline constexpr uint32_t NOT_TWO_DIGITS = 128;

// The two digits at `at`, or NOT_TWO_DIGITS when either is no digit.
constexpr uint32_t two_digits_at(std::string_view text, std::size_t at) noexcept {
  const uint32_t tens = digit_at(text, at), ones = digit_at(text, at + 1);
  return tens <= 9 && ones <= 9 ? tens * 10 + ones : NOT_TWO_DIGITS;
}

// A fraction of a second: its nanoseconds (the first nine digits) and where it ends.
struct Fraction_Read {
  int64_t nanos;
  std::size_t end;  // the first byte after the digits
  bool ok;          // at least one digit
};

constexpr Fraction_Read read_fraction(std::string_view text, std::size_t at) noexcept {
  const std::size_t begin = at;
  uint32_t nanos = 0;
  while (at < text.size() && digit_at(text, at) <= 9) {
    if (at - begin < 9) nanos = nanos * 10 + digit_at(text, at);
    ++at;
  }
  const std::size_t count = at - begin;
  if (count < 9) nanos *= POWERS_OF_10[9 - count];
  return {nanos, at, count != 0};
}

// A zone designator: its offset in minutes and where it ends; `end` 0 when there is none.
struct Zone_Read {
  int64_t utc_offset;
  std::size_t end;
};

constexpr Zone_Read read_zone(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return {};
  const char designator = text[at];
  if (designator == 'Z' || designator == 'z') return {0, at + 1};
  if ((designator != '+' && designator != '-') || text.size() - at < OFFSET_LENGTH) return {};
  const uint32_t hours = two_digits_at(text, at + 1), minutes = two_digits_at(text, at + 4);
  if (text[at + 3] != ':' || hours > 23 || minutes > 59) return {};
  const int64_t offset = int64_t{hours} * 60 + minutes;
  return {designator == '-' ? -offset : offset, at + OFFSET_LENGTH};
}

// The date and clock of "YYYY-MM-DDThh:mm:ss", as both timestamp grammars spell them, not yet
// checked against the calendar; the other members are unused when `ok` is false.
struct Clock_Fields {
  int64_t year;
  uint32_t month, day, hour, minute, second;
  bool is_leap;  // second 60 of minute 59, folded into second 59
  bool ok;
};

// Reads the first CLOCK_LENGTH bytes of `text`, which has at least that many.
constexpr Clock_Fields read_clock_fields(std::string_view text) noexcept {
  const uint32_t century = two_digits_at(text, 0), year_of_century = two_digits_at(text, 2);
  const uint32_t month = two_digits_at(text, 5), day = two_digits_at(text, 8);
  const uint32_t hour = two_digits_at(text, 11), minute = two_digits_at(text, 14);
  const uint32_t second = two_digits_at(text, 17);
  const bool separated = text[4] == '-' && text[7] == '-' && (text[10] | 0x20) == 't' &&
                         text[13] == ':' && text[16] == ':';
  // One test of them all: or-ed, a field that is no number keeps its bit.
  if (!separated ||
      (century | year_of_century | month | day | hour | minute | second) >= NOT_TWO_DIGITS) {
    return {};
  }
  // The hour is not looked at: 15:59:60-08:00 is a leap second too.
  const bool is_leap = minute == 59 && second == 60;
  return {int64_t{century} * 100 + year_of_century,
          month,
          day,
          hour,
          minute,
          is_leap ? 59 : second,
          is_leap,
          true};
}

}  // namespace detail

constexpr Rfc3339_Parsed parse_rfc3339(std::string_view text) noexcept {
  if (text.size() < detail::CLOCK_LENGTH + 1) return {};
  const detail::Clock_Fields clock = detail::read_clock_fields(text);
  if (!clock.ok) return {};

  int64_t nanos = 0;
  std::size_t zone = detail::CLOCK_LENGTH;
  if (text[zone] == '.') {
    const detail::Fraction_Read fraction = detail::read_fraction(text, zone + 1);
    if (!fraction.ok) return {};
    nanos = fraction.nanos;
    zone = fraction.end;
  }
  const detail::Zone_Read designator = detail::read_zone(text, zone);
  if (designator.end == 0) return {};

  // Outside the years of Time no offset brings an instant into range.
  if (clock.year < detail::FIRST_YEAR || clock.year > detail::LAST_YEAR ||
      !detail::valid_components(clock.year, clock.month, clock.day, clock.hour, clock.minute,
                                clock.second, nanos)) {
    return {};
  }
  const int64_t utc_second_of_day = int64_t{clock.hour} * 3600 + int64_t{clock.minute} * 60 +
                                    clock.second - designator.utc_offset * 60;
  const Time_Result utc =
      detail::valid_to_time(clock.year, clock.month, clock.day, utc_second_of_day, nanos);
  if (!utc.ok) return {};
  return {utc.time, designator.utc_offset, clock.is_leap, static_cast<int64_t>(designator.end)};
}

constexpr Rfc3339_Text parse_rfc3339_text(std::string_view text) noexcept {
  const Rfc3339_Parsed parsed = parse_rfc3339(text);
  if (parsed.consumed == 0 || static_cast<std::size_t>(parsed.consumed) != text.size()) return {};
  return {parsed.time, parsed.utc_offset, true};
}

namespace detail {

// A unit of the duration grammar: its nanoseconds, the power of ten that is (-1 for the minute
// and the hour) and its length in bytes; all 0 when the bytes at `at` name none.
struct Unit_Read {
  uint64_t nanos;
  int32_t decimal_digits;
  std::size_t length;
};

constexpr Unit_Read read_unit(std::string_view text, std::size_t at) noexcept {
  constexpr Unit_Read MICROSECOND{1000, 3, 2};
  const std::size_t left = text.size() - at;
  if (left == 0) return {};
  // The byte after the first, or 0 past the end (no unit name holds a 0 byte).
  const char next = left >= 2 ? text[at + 1] : '\0';
  switch (text[at]) {
    case 'h':
      return {3600000000000, -1, 1};
    case 's':
      return {1000000000, 9, 1};
    case 'm':
      return next == 's' ? Unit_Read{1000000, 6, 2} : Unit_Read{60000000000, -1, 1};
    case 'n':
      return next == 's' ? Unit_Read{1, 0, 2} : Unit_Read{};
    case 'u':
      return next == 's' ? MICROSECOND : Unit_Read{};
    case '\xC2':  // U+00B5 MICRO SIGN is C2 B5
    case '\xCE':  // U+03BC GREEK SMALL LETTER MU is CE BC
      if (left >= 3 && text[at + 2] == 's' && next == (text[at] == '\xC2' ? '\xB5' : '\xBC')) {
        return {MICROSECOND.nanos, MICROSECOND.decimal_digits, 3};
      }
      return {};
    default:
      return {};
  }
}

// The first digits of a fraction are read eight bytes at once, as a word whose low byte is the
// first.
inline constexpr uint64_t EVERY_BYTE = 0x0101010101010101;

// The eight bytes of `text` from `at`, the first in the low byte; bytes past the end read as 0,
// which is no digit. Never reads outside `text`.
constexpr uint64_t word_at(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return 0;
  const std::size_t left = text.size() - at;
  if (std::is_constant_evaluated() || text.size() < 8) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < 8 && i < left; ++i) {
      word |= uint64_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
    }
    return word;
  }
  // Near the end, the text's last eight bytes, shifted down past those before `at`.
  const std::size_t from = left >= 8 ? at : text.size() - 8;
  uint64_t word = 0;
  std::memcpy(&word, text.data() + from, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word >> (8 * (at - from));
}

// How many bytes of a word, from the low one, are decimal digits: 0 to 8. A byte is a digit
// when its high half is 3 both as it is and with 6 added; a carry out of a byte (0xFA and up, no
// digit) changes only the bytes after it.
constexpr std::size_t leading_digits(uint64_t word) noexcept {
  constexpr uint64_t HIGH_HALVES = 0xF0 * EVERY_BYTE, THREES = 0x30 * EVERY_BYTE;
  const uint64_t not_digits =
      ((word & HIGH_HALVES) ^ THREES) | (((word + 6 * EVERY_BYTE) & HIGH_HALVES) ^ THREES);
  return not_digits == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(not_digits)) / 8;
}

// The number that the first `count` (1 to 8) bytes of a word, all digits, write. Moved to the
// top of the word with zeros before them, the digits are joined into pairs, fours and eight, each
// step in every lane at once.
constexpr uint64_t digits_value(uint64_t word, std::size_t count) noexcept {
  uint64_t value = (word & (0x0F * EVERY_BYTE)) << (8 * (8 - count));
  value = (value * (10 * 0x100 + 1) >> 8) & 0x00FF00FF00FF00FF;
  value = (value * (100 * 0x10000 + 1) >> 16) & 0x0000FFFF0000FFFF;
  return value * (10000 * uint64_t{0x100000000} + 1) >> 32;
}

// The digits after a point: where they lie and the number the first nine of them make.
struct Fraction_Scan {
  std::size_t begin, end;
  uint64_t first_nine;  // the number written by the first min(end − begin, 9) digits
};

// floor(0.d₁d₂…dₖ × unit) for the fraction digits, exactly however many there are. A unit of
// 10^e nanoseconds takes the first e digits and ignores the rest: when there are no more than e,
// as the formatter writes them, they are the number already read. Any other unit goes from the
// last digit back, t = ⌊(dᵢ·unit + t) / 10⌋, since ⌊(a + ⌊y⌋) / 10⌋ = ⌊(a + y) / 10⌋ for an
// integer a; t stays below unit, so nothing overflows.
constexpr uint64_t fraction_of_unit(std::string_view text, Fraction_Scan fraction,
                                    Unit_Read unit) noexcept {
  const std::size_t count = fraction.end - fraction.begin;
  uint64_t nanos = 0;
  if (unit.decimal_digits >= 0) {
    const auto wanted = static_cast<std::size_t>(unit.decimal_digits);
    if (count <= wanted) return fraction.first_nine * POWERS_OF_10[wanted - count];
    for (std::size_t at = fraction.begin; at < fraction.begin + wanted; ++at) {
      nanos = nanos * 10 + digit_at(text, at);
    }
    return nanos;
  }
  for (std::size_t at = fraction.end; at > fraction.begin; --at) {
    nanos = (digit_at(text, at - 1) * unit.nanos + nanos) / 10;
  }
  return nanos;
}

// One element at `at`: its nanoseconds and where it ends; `end` 0 when it is malformed or its
// value exceeds `limit`.
struct Element_Read {
  uint64_t nanos;
  std::size_t end;
};

// A whole number of 10^18 or more, given one more digit, exceeds every Duration.
inline constexpr uint64_t MAX_WHOLE_BEFORE_DIGIT = 1000000000000000000;
static_assert(MAX_WHOLE_BEFORE_DIGIT * 10 > uint64_t{INT64_MAX} + 1);

// Always inlined: the call and the registers it saves cost about 20 of the 280 instructions of a
// rendered duration's reading.
[[gnu::always_inline]] constexpr Element_Read read_element(std::string_view text, std::size_t at,
                                                           uint64_t limit) noexcept {
  const std::size_t whole_begin = at;
  uint64_t whole = 0;
  // Eighteen digits cannot overflow; only those after them are checked.
  for (const std::size_t safe_end = std::min(text.size(), at + 18);
       at < safe_end && digit_at(text, at) <= 9; ++at) {
    whole = whole * 10 + digit_at(text, at);
  }
  for (; at < text.size() && digit_at(text, at) <= 9; ++at) {
    if (whole >= MAX_WHOLE_BEFORE_DIGIT) return {};
    whole = whole * 10 + digit_at(text, at);
  }
  const bool has_whole = at != whole_begin;
  Fraction_Scan fraction{at, at, 0};
  if (at < text.size() && text[at] == '.') {
    fraction.begin = ++at;
    // The first nine digits make a number, the first eight of them read as one word; any after
    // the ninth are only passed over.
    const uint64_t word = word_at(text, at);
    const std::size_t count = leading_digits(word);
    if (count != 0) {
      fraction.first_nine = digits_value(word, count);
      at += count;
    }
    if (count == 8 && at < text.size() && digit_at(text, at) <= 9) {
      fraction.first_nine = fraction.first_nine * 10 + digit_at(text, at);
      ++at;
      while (at < text.size() && digit_at(text, at) <= 9) ++at;
    }
    fraction.end = at;
  }
  if (!has_whole && fraction.begin == fraction.end) return {};
  const Unit_Read unit = read_unit(text, at);
  if (unit.length == 0) return {};
  uint64_t nanos = 0;
  bool too_large = __builtin_mul_overflow(whole, unit.nanos, &nanos);
  too_large |= __builtin_add_overflow(nanos, fraction_of_unit(text, fraction, unit), &nanos);
  if (too_large || nanos > limit) return {};
  return {nanos, at + unit.length};
}

}  // namespace detail

constexpr Duration_Result parse_duration(std::string_view text) noexcept {
  if (text == "0") return {Duration{0}, true};
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
  if (at == text.size()) return {};
  // The magnitude of the most negative Duration is one more than that of the most positive.
  const uint64_t limit = uint64_t{INT64_MAX} + negative;
  uint64_t total = 0;
  while (at < text.size()) {
    const auto [nanos, end] = detail::read_element(text, at, limit - total);
    if (end == 0) return {};
    total += nanos;
    at = end;
  }
  return {Duration{static_cast<int64_t>(negative ? 0 - total : total)}, true};
}

}  // namespace core::time
