// core::civil — calendar arithmetic on dates and wall-clock date-times: add a span, count the
// span between two of them, round a span, and write and read spans as ISO 8601 durations.
//
// The semantics are Temporal's for the ISO calendar. A `Span` keeps ten fields as given (PT90M
// stays 90 minutes); its non-zero fields share one sign. Adding moves years and months first,
// clamps a day past the new month's end under `Overflow::Constrain` (or refuses it under
// `Reject`), then adds weeks and days; a date-time carries its time fields through the clock
// into days first. `until` counts whole years, months, weeks and days walking from the first
// value, so that months end where the calendar says:
//
//   using namespace core::civil;
//   auto [d, e] = add(Date{2024, 1, 31}, Span{.months = 1});            // 2024-02-29, None
//   auto [s, f] = until(Date{2024, 1, 31}, Date{2024, 3, 30},
//                       {.largest_unit = Unit::Month});                  // P1M30D
//   char text[MAX_SPAN_TEXT];
//   auto [length, g] = write_span(s, text);                              // "P1M30D"
//   auto [t, h] = parse_span("PT1.5H");                                  // 1 hour 30 minutes
//
// Every field given is checked and refused when out of range (month 13, 30 February, hour 24,
// second 60), never clamped: only a result that lands past a month's end is clamped. Results
// are exact over the whole calendar of core::datetime; one that leaves it, or a result field
// that 64 bits cannot hold, is refused. Failures come back as an `Error` beside a zero-filled
// value. Temporal keeps years, months and weeks below 2^32 and the time fields below 2^53
// seconds; here, for a calendar of ±2.5·10^16 years, every field reaches 2^63 − 1 and the
// arithmetic is exact in 128 bits. Nothing here allocates, keeps state or reads the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/time/datetime/datetime.hpp"

namespace core::civil {

using datetime::Date;
using datetime::Date_Time;
using datetime::Time_Of_Day;

// ---------------------------------------------------------------------------------------------
// Records and options
// ---------------------------------------------------------------------------------------------

// An amount of calendar and clock time. Every non-zero field has the same sign; a field may be
// any 64-bit value but INT64_MIN, so that every span has a negation. Name the fields given:
// Span{.months = 1, .days = 2}; the others are zero.
struct Span {
  int64_t years = 0;
  int64_t months = 0;
  int64_t weeks = 0;
  int64_t days = 0;
  int64_t hours = 0;
  int64_t minutes = 0;
  int64_t seconds = 0;
  int64_t milliseconds = 0;
  int64_t microseconds = 0;
  int64_t nanoseconds = 0;
  friend constexpr bool operator==(const Span&, const Span&) = default;
};
static_assert(std::is_trivially_copyable_v<Span>);

enum class Error : uint8_t {
  None,
  Invalid_Date,           // a date given with a field out of range: month 13, 30 February
  Invalid_Time,           // a time given with a field out of range: hour 24, second 60, 10^9 ns
  Mixed_Signs,            // a span with fields of both signs
  Field_Out_Of_Range,     // a span field of INT64_MIN, or one written or read beyond 64 bits
  Nonexistent_Date,       // under Overflow::Reject, a day past the end of the month reached
  Out_Of_Range,           // the result leaves the calendar, or a field of it leaves 64 bits
  Invalid_Unit,           // a unit the operation does not take, or no unit at all
  Units_Out_Of_Order,     // a smallest unit larger than the largest
  Invalid_Increment,      // below 1, above 10^9, or a time increment not dividing the next unit
  Invalid_Rounding_Mode,  // no mode of the enumeration
  Invalid_Text,           // text that is no ISO 8601 duration
  Relative_To_Required,   // a span's years, months or weeks rounded with no date to count from
};

// Ordered from the smallest; `Auto` takes the operation's default.
enum class Unit : uint8_t {
  Auto,
  Nanosecond,
  Microsecond,
  Millisecond,
  Second,
  Minute,
  Hour,
  Day,
  Week,
  Month,
  Year,
};

// How a value between two multiples of the increment is rounded. "Half" modes take the nearer
// multiple and break a tie as named; the others go toward +∞ (Ceil), −∞ (Floor), away from zero
// (Expand) or toward zero (Trunc).
enum class Rounding_Mode : uint8_t {
  Ceil,
  Floor,
  Expand,
  Trunc,
  Half_Ceil,
  Half_Floor,
  Half_Expand,
  Half_Trunc,
  Half_Even,
};

// What `add` does with a day past the end of the month it reaches: 31 January + 1 month.
enum class Overflow : uint8_t {
  Constrain,  // the month's last day
  Reject,     // Error::Nonexistent_Date
};

// Temporal's defaults: the largest unit is the larger of day and the smallest unit; the smallest
// unit is day for dates and nanosecond for date-times; no rounding unless asked for.
struct Difference_Options {
  Unit largest_unit = Unit::Auto;
  Unit smallest_unit = Unit::Auto;
  Rounding_Mode rounding_mode = Rounding_Mode::Trunc;
  int64_t rounding_increment = 1;  // 1 to 10^9; for hours a divisor of 24 below it, for
                                   // minutes and seconds of 60, for smaller units of 1000
};

// Temporal's defaults for rounding a span: at least one unit given; the largest unit is the
// larger of the span's largest non-zero unit and the smallest; the smallest is nanosecond.
struct Round_Options {
  Unit largest_unit = Unit::Auto;
  Unit smallest_unit = Unit::Auto;
  Rounding_Mode rounding_mode = Rounding_Mode::Half_Expand;
  int64_t rounding_increment = 1;  // as for Difference_Options; above 1 on a calendar unit or
                                   // days only when that unit is also the largest
};

// ---------------------------------------------------------------------------------------------
// Results, zero-filled on failure
// ---------------------------------------------------------------------------------------------

struct [[nodiscard]] Date_Result {
  Date date;
  Error error;
  friend constexpr bool operator==(Date_Result, Date_Result) = default;
};

struct [[nodiscard]] Date_Time_Result {
  Date_Time date_time;
  Error error;
  friend constexpr bool operator==(Date_Time_Result, Date_Time_Result) = default;
};

struct [[nodiscard]] Span_Result {
  Span span;
  Error error;
  friend constexpr bool operator==(const Span_Result&, const Span_Result&) = default;
};

// `length` is the whole text's length: when it exceeds the buffer, nothing was written past the
// buffer's end and the caller may retry with `length` bytes.
struct [[nodiscard]] Write_Result {
  int64_t length;
  Error error;
  friend constexpr bool operator==(Write_Result, Write_Result) = default;
};

// Room for any span written: the sign, "P" and "T", seven designators, six fields of up to 19
// digits, and seconds of up to 19 digits with a point and nine fraction digits.
inline constexpr std::size_t MAX_SPAN_TEXT = 3 + 7 + 6 * 19 + 19 + 1 + 9;

// ---------------------------------------------------------------------------------------------
// Spans
// ---------------------------------------------------------------------------------------------

// None for a span whose non-zero fields share a sign and none is INT64_MIN; otherwise
// Mixed_Signs (checked first) or Field_Out_Of_Range.
constexpr Error validate_span(const Span& span) noexcept;

// −1, 0 or 1: the sign of a valid span's fields.
constexpr int span_sign(const Span& span) noexcept;

// Every field negated; a valid span's negation is valid.
constexpr Span negated(const Span& span) noexcept;

// The ISO 8601 duration of a valid span, as Temporal writes it: a "-" for a negative span, "P",
// the non-zero years, months, weeks and days, then "T" with the non-zero hours and minutes, and
// the seconds when they or the sub-second fields are non-zero or nothing else is ("PT0S"). The
// sub-second fields join the seconds as a fraction without trailing zeros: 1500 ms is
// "PT1.5S". A span with each sub-second field below 1000 (every span parse_span makes) reads
// back as itself; any other as the same span with the sub-seconds carried into the seconds.
// Fails with Mixed_Signs or Field_Out_Of_Range for an invalid span, and with
// Field_Out_Of_Range when the carried seconds exceed 64 bits, since the text would not read.
Write_Result write_span(const Span& span, std::span<char> buffer) noexcept;

// The span of the whole text, an ISO 8601 duration:
//
//   [+|-] P [nY] [nM] [nW] [nD] [T [nH] [nM] [nS]]
//
// with at least one field, at least one after a "T", designators in either case, and a fraction
// of one to nine digits ("." or ",") on the last time field only: "PT1.5H" is 1 hour 30
// minutes, "PT0.1M" 6 seconds, "PT1.000000001H" 1 hour 3 µs 600 ns. The fraction of an hour or
// minute fills the smaller fields, each below its unit's next. Fails with Invalid_Text, or with
// Field_Out_Of_Range for a number beyond 2^63 − 1.
Span_Result parse_span(std::string_view text) noexcept;

// ---------------------------------------------------------------------------------------------
// Adding a span
// ---------------------------------------------------------------------------------------------

// The date plus the span: years and months first, with the day of the month kept or, past the
// month's end, handled by `overflow`; then weeks and days; then the whole days of the time
// fields, taken toward zero (PT23H adds nothing, PT-25H takes a day):
//
//   add({2024, 1, 31}, {.months = 1})                     // 2024-02-29
//   add({2023, 1, 31}, {.months = 1, .days = 1})          // 2023-03-01
//   add({2024, 1, 31}, {.months = 1}, Overflow::Reject)   // Nonexistent_Date
//
// Fails with Invalid_Date, an invalid span's error, Nonexistent_Date or Out_Of_Range.
constexpr Date_Result add(Date date, const Span& span,
                          Overflow overflow = Overflow::Constrain) noexcept;

// add(date, negated(span), overflow), for a valid span: 2024-03-31 − P1M is 2024-02-29.
constexpr Date_Result subtract(Date date, const Span& span,
                               Overflow overflow = Overflow::Constrain) noexcept;

// The date-time plus the span: the time fields move the clock (a day being 24 hours) and carry
// whole days, which join the span's days; then the date moves as add(Date) moves it:
// 2024-01-31T23:00 + {months 1, hours 2} is 2024-03-01T01:00. Fails as add(Date) does, and
// with Invalid_Time for a time of day out of range.
Date_Time_Result add(Date_Time date_time, const Span& span,
                     Overflow overflow = Overflow::Constrain) noexcept;

// add(date_time, negated(span), overflow), for a valid span.
Date_Time_Result subtract(Date_Time date_time, const Span& span,
                          Overflow overflow = Overflow::Constrain) noexcept;

// ---------------------------------------------------------------------------------------------
// The span between two values
// ---------------------------------------------------------------------------------------------
//
// `until(one, two)` is the span that `add` takes from `one` to `two`, in units from the largest
// down: each unit counts as many whole units as fit walking from `one` without passing `two`,
// comparing the day of the month before it is clamped. Then, unless the smallest unit is the
// default with increment 1, the result is rounded to a multiple of the increment of the smallest
// unit: a calendar unit by where `two` lies between the two candidate dates, days and time units
// by their lengths (a day is 24 hours); a rounding that reaches a whole larger unit carries into
// it, up to the largest unit.
//
//   until({2024, 1, 31}, {2024, 3, 1}, {.largest_unit = Unit::Month})        // P1M1D
//   until({2024, 1, 1}, {2024, 2, 20}, {.smallest_unit = Unit::Month,
//                                       .rounding_mode = Rounding_Mode::Half_Expand})  // P2M
//
// `since(one, two)` is until(one, two) computed with the rounding mode negated (Ceil and Floor,
// Half_Ceil and Half_Floor swap) and then negated; so since(b, a) is not always −until(a, b):
// 2024-03-30 since 2024-01-31 is P1M29D, while 2024-01-31 until 2024-03-30 is P1M30D.
//
// Dates take units from year to day, date-times from year to nanosecond. Fails with
// Invalid_Date or Invalid_Time for a value out of range, with Invalid_Unit, Units_Out_Of_Order,
// Invalid_Increment or Invalid_Rounding_Mode for options Temporal refuses, and with Out_Of_Range
// when a field of the result, or a date the rounding must reach, leaves its range.

constexpr Span_Result until(Date one, Date two, Difference_Options options = {}) noexcept;
constexpr Span_Result since(Date one, Date two, Difference_Options options = {}) noexcept;
Span_Result until(Date_Time one, Date_Time two, Difference_Options options = {}) noexcept;
Span_Result since(Date_Time one, Date_Time two, Difference_Options options = {}) noexcept;

// ---------------------------------------------------------------------------------------------
// Rounding a span
// ---------------------------------------------------------------------------------------------
//
// The span rounded and balanced as the difference from midnight of `relative_to` to that plus
// the span (added with Overflow::Constrain), so that months and years have the lengths they have
// there. Without a date, days are 24 hours and a span with years, months or weeks, or a largest
// unit above days, fails with Relative_To_Required:
//
//   round({.months = 1, .days = 15}, {.smallest_unit = Unit::Month}, Date{2024, 1, 1})  // P2M
//   round({.hours = 36}, {.largest_unit = Unit::Day})                   // P1DT12H
//   round({.minutes = 90}, {.largest_unit = Unit::Hour})                // PT1H30M
//
// Fails as until does, with Invalid_Unit when neither unit is given.
Span_Result round(const Span& span, Round_Options options, Date relative_to) noexcept;
Span_Result round(const Span& span, Round_Options options) noexcept;

// ---------------------------------------------------------------------------------------------
// Rounding steps, shared with the zoned values
// ---------------------------------------------------------------------------------------------

// 128-bit integers for exact quantities; __extension__ keeps -Wpedantic quiet in users' builds.
__extension__ using Int128 = __int128;

// The mode that rounds a negated quantity as `mode` rounds the quantity: Ceil and Floor swap,
// and so do Half_Ceil and Half_Floor. `since` rounds with it.
constexpr Rounding_Mode negated(Rounding_Mode mode) noexcept;

// The exclusive bound of a time unit's increment: the next larger unit counted in this one (24
// for hours); 0 for the date units, which have none.
constexpr int64_t increment_bound(Unit unit) noexcept;

// `value` rounded to a multiple of `step` (> 0) under `mode`, exactly: Temporal's
// RoundNumberToIncrement. round_to_increment(-15, 10, Rounding_Mode::Half_Even) is -20.
Int128 round_to_increment(Int128 value, Int128 step, Rounding_Mode mode) noexcept;

// The calendar fields of a difference, of one sign.
struct Date_Span {
  int64_t years;
  int64_t months;
  int64_t weeks;
  int64_t days;
};

// A difference as it is rounded: its calendar fields and its clock part in nanoseconds, all of
// one sign (Temporal's internal duration).
struct Relative_Span {
  Date_Span date;
  Int128 time;
};

// Where an origin plus a calendar span lands, its clock kept, as a point on a line of
// nanoseconds.
struct [[nodiscard]] Landing {
  Int128 point;
  Error error;
};

// The line a difference is rounded on: `land(origin, span)` is where the origin plus `span`
// lands. A date-time lands on days of 24 hours; a zoned value on the instant its wall clock
// resolves to, so that its days are as long as its zone makes them.
struct Timeline {
  Landing (*land)(const void* origin, const Date_Span& span) noexcept;
  const void* origin;
};

// A rounded difference, the point it reaches from the origin, and whether the rounding reached
// the next whole unit above the smallest, which a larger unit may then take up.
struct [[nodiscard]] Nudge_Result {
  Relative_Span span;
  Int128 end;
  bool expanded;
  Error error;
};

// Temporal's NudgeToCalendarUnit: the difference `span` (of direction `sign`, ±1) to
// `destination`, rounded at `unit` (week to year, or day where days vary in length) to a
// multiple of `increment`, by where the destination lies between the two candidate counts'
// landing points; the smaller fields become zero:
//
//   from 2024-01-01, P1M19D to 2024-02-20 at Unit::Month, Half_Expand   // P2M: 19 of 29 days
//
// When the destination lies beyond the window (a clock past a clamped month's end), the window
// moves on by one increment. Fails with Out_Of_Range when a count or a landing point leaves
// its range, or with the timeline's error.
Nudge_Result nudge_to_calendar_unit(int sign, const Date_Span& span, Int128 destination,
                                    Timeline timeline, Unit unit, int64_t increment,
                                    Rounding_Mode mode) noexcept;

// Temporal's BubbleRelativeDuration: after a rounding at `smallest` that reached a whole unit
// (not at weeks), each unit above it and above days, up to `largest` (weeks only when they are
// the largest), takes one more while its landing point does not pass the rounded end, the
// smaller fields becoming zero. A candidate the timeline cannot land (beyond its range) passes
// the end. Any other `nudged`, a failed one too, comes back as it is. Never fails.
Nudge_Result bubble(int sign, Nudge_Result nudged, Timeline timeline, Unit largest,
                    Unit smallest) noexcept;

// ---------------------------------------------------------------------------------------------
// Implementation
// ---------------------------------------------------------------------------------------------

constexpr Rounding_Mode negated(Rounding_Mode mode) noexcept {
  switch (mode) {
    case Rounding_Mode::Ceil:
      return Rounding_Mode::Floor;
    case Rounding_Mode::Floor:
      return Rounding_Mode::Ceil;
    case Rounding_Mode::Half_Ceil:
      return Rounding_Mode::Half_Floor;
    case Rounding_Mode::Half_Floor:
      return Rounding_Mode::Half_Ceil;
    default:
      return mode;
  }
}

constexpr int64_t increment_bound(Unit unit) noexcept {
  switch (unit) {
    case Unit::Hour:
      return 24;
    case Unit::Minute:
    case Unit::Second:
      return 60;
    case Unit::Millisecond:
    case Unit::Microsecond:
    case Unit::Nanosecond:
      return 1000;
    default:
      return 0;  // date units have none
  }
}

namespace detail {

inline constexpr int64_t NS_PER_DAY = 86'400'000'000'000;
inline constexpr int64_t MAX_FIELD = std::numeric_limits<int64_t>::max();

constexpr bool fits_field(Int128 value) noexcept {
  return value >= -MAX_FIELD && value <= MAX_FIELD;
}

// The six time fields in nanoseconds, exact: each is below 2^63 and the largest factor,
// 3.6·10^12, below 2^42, so the sum stays below 2^108.
constexpr Int128 time_nanoseconds(const Span& span) noexcept {
  return Int128{span.hours} * 3'600'000'000'000 + Int128{span.minutes} * 60'000'000'000 +
         Int128{span.seconds} * 1'000'000'000 + Int128{span.milliseconds} * 1'000'000 +
         Int128{span.microseconds} * 1'000 + span.nanoseconds;
}

// Temporal's CalendarDateAdd: the months carried into years, the day regulated, then the days
// (weeks included) counted. The months since year 0 of every valid date lie within ±3.1·10^17;
// a sum past 64 bits is far out of range.
constexpr Date_Result add_to_date(Date date, int64_t years, int64_t months, Int128 days,
                                  Overflow overflow) noexcept {
  int64_t year = date.year;
  int64_t month = static_cast<uint8_t>(date.month);  // 1 to 12 in a valid date
  int8_t day = date.day;
  if (years != 0 || months != 0) {
    int64_t year_months = 0;
    int64_t month_index = 0;
    if (__builtin_mul_overflow(years, 12, &year_months) ||
        __builtin_add_overflow(year_months, months, &month_index) ||
        __builtin_add_overflow(month_index, year * 12 + month - 1, &month_index)) {
      return {{}, Error::Out_Of_Range};
    }
    const datetime::Divmod_Result split = datetime::divmod(month_index, 12);
    year = split.quotient;
    month = split.remainder + 1;
    if (year < datetime::MIN_DATE.year || year > datetime::MAX_DATE.year) {
      return {{}, Error::Out_Of_Range};
    }
    const int8_t length = month == 2 && datetime::is_leap_year(year)
                              ? int8_t{29}
                              : datetime::DAYS_IN_MONTH[static_cast<std::size_t>(month)];
    if (day > length) {
      if (overflow == Overflow::Reject) return {{}, Error::Nonexistent_Date};
      day = length;
    }
  }
  const Date moved{year, static_cast<int8_t>(month), day};
  if (days == 0) return {moved, Error::None};
  const Int128 ordinal = datetime::unsafe_date_to_ordinal(moved) + days;
  if (ordinal < datetime::MIN_ORD || ordinal > datetime::MAX_ORD) {
    return {{}, Error::Out_Of_Range};
  }
  return {datetime::unsafe_ordinal_to_date(static_cast<datetime::Ordinal>(ordinal)), Error::None};
}

// The resolved options of a difference: units, the mode (negated for `since`) and the increment.
struct Settings {
  Unit largest;
  Unit smallest;
  Rounding_Mode mode;
  int64_t increment;
};

struct Settings_Result {
  Settings settings;
  Error error;
};

// Temporal's GetDifferenceSettings; `finest` is the smallest unit the values take and its
// default smallest unit.
constexpr Settings_Result difference_settings(Difference_Options options, bool since,
                                              Unit finest) noexcept {
  const auto takes = [finest](Unit unit) { return unit >= finest && unit <= Unit::Year; };
  if (options.largest_unit != Unit::Auto && !takes(options.largest_unit)) {
    return {{}, Error::Invalid_Unit};
  }
  if (options.rounding_increment < 1 || options.rounding_increment > 1'000'000'000) {
    return {{}, Error::Invalid_Increment};
  }
  if (options.rounding_mode > Rounding_Mode::Half_Even) return {{}, Error::Invalid_Rounding_Mode};
  const Unit smallest = options.smallest_unit == Unit::Auto ? finest : options.smallest_unit;
  if (!takes(smallest)) return {{}, Error::Invalid_Unit};
  const Unit fallback_largest = smallest > Unit::Day ? smallest : Unit::Day;
  const Unit largest = options.largest_unit == Unit::Auto ? fallback_largest : options.largest_unit;
  if (largest < smallest) return {{}, Error::Units_Out_Of_Order};
  const int64_t bound = increment_bound(smallest);
  if (bound != 0 &&
      (options.rounding_increment >= bound || bound % options.rounding_increment != 0)) {
    return {{}, Error::Invalid_Increment};
  }
  const Rounding_Mode mode = since ? negated(options.rounding_mode) : options.rounding_mode;
  return {{largest, smallest, mode, options.rounding_increment}, Error::None};
}

// The date part of a difference, Temporal's CalendarDateUntil for the ISO calendar.
struct Date_Span_Result {
  Date_Span span;
  Error error;
};

// In closed form: the whole months between the two, less one when the day of `one` lies beyond
// that of `two` in the direction of travel, then the days from `one` moved by them (clamped).
// Both dates valid; only days between dates more than 2^63 − 1 apart leave 64 bits.
constexpr Date_Span_Result date_until(Date one, Date two, Unit largest) noexcept {
  Date_Span span{};
  Date from = one;
  if (largest >= Unit::Month) {
    int64_t months = (two.year - one.year) * 12 + (two.month - one.month);
    if (months > 0 && one.day > two.day) --months;
    if (months < 0 && one.day < two.day) ++months;
    span.years = largest == Unit::Year ? months / 12 : 0;
    span.months = months - span.years * 12;
    from = add_to_date(one, span.years, span.months, 0, Overflow::Constrain).date;
  }
  const datetime::Ordinal to_ordinal = datetime::unsafe_date_to_ordinal(two);
  const datetime::Ordinal from_ordinal = datetime::unsafe_date_to_ordinal(from);
  if (__builtin_sub_overflow(to_ordinal, from_ordinal, &span.days) ||
      span.days == std::numeric_limits<int64_t>::min()) {
    return {{}, Error::Out_Of_Range};
  }
  if (largest == Unit::Week) {
    span.weeks = span.days / 7;
    span.days %= 7;
  }
  return {span, Error::None};
}

// The rounding of a date difference, out of line: date_until's span rounded by the settings.
Span_Result round_date_difference(Date one, Date two, Date_Span span, Settings settings) noexcept;

constexpr Span_Result date_difference(Date one, Date two, Difference_Options options,
                                      bool since) noexcept {
  if (!datetime::is_valid_date(one) || !datetime::is_valid_date(two)) {
    return {{}, Error::Invalid_Date};
  }
  const auto [settings, error] = difference_settings(options, since, Unit::Day);
  if (error != Error::None) return {{}, error};
  const auto [span, until_error] = date_until(one, two, settings.largest);
  if (until_error != Error::None) return {{}, until_error};
  if (settings.smallest != Unit::Day || settings.increment != 1) {
    return round_date_difference(one, two, span, settings);
  }
  return {{.years = span.years, .months = span.months, .weeks = span.weeks, .days = span.days},
          Error::None};
}

}  // namespace detail

constexpr Error validate_span(const Span& span) noexcept {
  bool negative = false;
  bool positive = false;
  bool unnegatable = false;
  for (const int64_t field :
       {span.years, span.months, span.weeks, span.days, span.hours, span.minutes, span.seconds,
        span.milliseconds, span.microseconds, span.nanoseconds}) {
    negative |= field < 0;
    positive |= field > 0;
    unnegatable |= field == std::numeric_limits<int64_t>::min();
  }
  if (negative && positive) return Error::Mixed_Signs;
  return unnegatable ? Error::Field_Out_Of_Range : Error::None;
}

constexpr int span_sign(const Span& span) noexcept {
  for (const int64_t field :
       {span.years, span.months, span.weeks, span.days, span.hours, span.minutes, span.seconds,
        span.milliseconds, span.microseconds, span.nanoseconds}) {
    if (field != 0) return field < 0 ? -1 : 1;
  }
  return 0;
}

constexpr Span negated(const Span& span) noexcept {
  return {-span.years,   -span.months,  -span.weeks,        -span.days,         -span.hours,
          -span.minutes, -span.seconds, -span.milliseconds, -span.microseconds, -span.nanoseconds};
}

constexpr Date_Result add(Date date, const Span& span, Overflow overflow) noexcept {
  if (!datetime::is_valid_date(date)) {
    return {{}, Error::Invalid_Date};
  }
  if (const Error error = validate_span(span); error != Error::None) return {{}, error};
  // Whole days of the time fields, toward zero; below 2^108 / 8.64·10^13 < 2^62.
  const Int128 time = detail::time_nanoseconds(span);
  const Int128 time_days = time == 0 ? 0 : time / detail::NS_PER_DAY;
  const Int128 days = Int128{span.weeks} * 7 + span.days + time_days;
  return detail::add_to_date(date, span.years, span.months, days, overflow);
}

constexpr Date_Result subtract(Date date, const Span& span, Overflow overflow) noexcept {
  if (const Error error = validate_span(span); error != Error::None) return {{}, error};
  return add(date, negated(span), overflow);
}

constexpr Span_Result until(Date one, Date two, Difference_Options options) noexcept {
  return detail::date_difference(one, two, options, false);
}

constexpr Span_Result since(Date one, Date two, Difference_Options options) noexcept {
  const Span_Result result = detail::date_difference(one, two, options, true);
  if (result.error != Error::None) return result;
  return {negated(result.span), Error::None};
}

}  // namespace core::civil
