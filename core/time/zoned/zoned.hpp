// core::zoned — an instant seen in a time zone: its wall clock, calendar arithmetic that keeps
// the wall clock across daylight-saving changes, the start and length of a day, the zone's
// transitions, and RFC 9557 text ("2026-03-08T03:30:00-04:00[America/New_York]").
//
// The semantics are Temporal's for its zoned date-time, ISO calendar. A `Zoned` is an instant and
// a loaded zone, which must outlive it; the wall clock is derived from them, never stored:
//
//   const core::tz::Zone_Handle new_york{core::tz::load("America/New_York").zone};
//   auto [noon, e] = core::zoned::from_wall_clock(new_york, {{2024, 3, 9}, {12, 0, 0, 0}});
//   auto [next_noon, f] = core::zoned::add(noon, {.days = 1});    // 2024-03-10T12:00-04:00
//   auto [at_one, g] = core::zoned::add(noon, {.hours = 24});     // 2024-03-10T13:00-04:00
//   char text[core::zoned::MAX_RFC9557_TEXT];
//   auto [length, h] = core::zoned::write_rfc9557(text, next_noon);
//
// Nothing here allocates or keeps state; the zone's look-ups are the only work beyond
// arithmetic. Failures come back as an `Error` beside a zero-filled value. A null zone is a
// caller's fault, stopped by the zone package's assertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/time/civil/civil.hpp"
#include "core/time/datetime/datetime.hpp"
#include "core/time/layout/layout.hpp"
#include "core/time/time.hpp"
#include "core/time/tz/tz.hpp"

namespace core::zoned {

using tz::Disambiguation;

// ---------------------------------------------------------------------------------------------
// Records, options and results
// ---------------------------------------------------------------------------------------------

// An instant and the zone it is seen in; the zone outlives the value.
struct Zoned {
  time::Time instant;
  const tz::Zone* zone;
  friend constexpr bool operator==(Zoned, Zoned) = default;
};
static_assert(std::is_trivially_copyable_v<Zoned>);

enum class Error : uint8_t {
  None,
  Invalid_Date_Time,      // a wall clock field out of range: month 13, hour 24
  Skipped_Time,           // Disambiguation::Reject, and the wall clock falls in a gap
  Repeated_Time,          // Disambiguation::Reject, and the wall clock falls in a fold
  Out_Of_Range,           // the result lies outside time::Time
  Invalid_Span,           // a span with mixed signs or an INT64_MIN field
  Nonexistent_Date,       // Overflow::Reject, and the date reached is past its month's end
  Buffer_Too_Small,       // the text does not fit the buffer; `length` says what it needs
  Invalid_Text,           // text outside the RFC 9557 grammar read here
  Missing_Zone,           // no bracketed zone name after the date-time
  Unsupported_Zone,       // a bracketed UTC offset in place of a zone name
  Critical_Annotation,    // a "!" annotation not understood: an unknown key, another calendar
  Conflicting_Calendar,   // a second "u-ca" where either carries "!"
  Offset_Mismatch,        // Offset_Policy::Reject, and no instant of the zone has the offset
  Pattern,                // the layout pattern was refused; see `layout_error`
  Invalid_Unit,           // a unit the operation does not take
  Units_Out_Of_Order,     // a smallest unit larger than the largest
  Invalid_Increment,      // below 1, above 10^9, or not dividing the next larger unit
  Invalid_Rounding_Mode,  // no mode of the enumeration
  Different_Zones,        // calendar units between values of zones of different names
};

// How a written UTC offset and the zone's rules are reconciled when they disagree.
enum class Offset_Policy : uint8_t {
  Reject,  // the offset must be one the zone has at that wall clock (Temporal's default)
  Use,     // the offset decides the instant; the zone's rules are not consulted
  Ignore,  // the wall clock and the disambiguation decide; the offset is dropped
  Prefer,  // the offset when it is one of the zone's at that wall clock, else as Ignore
};

struct [[nodiscard]] Zoned_Result {
  Zoned zoned;  // zero-filled, with a null zone, on failure
  Error error;
  friend constexpr bool operator==(Zoned_Result, Zoned_Result) = default;
};

struct [[nodiscard]] Day_Length_Result {
  time::Duration length;  // 0 for a day the zone skipped
  Error error;
  friend constexpr bool operator==(Day_Length_Result, Day_Length_Result) = default;
};

struct [[nodiscard]] Transition_Result {
  tz::Transition transition;  // at the first instant of the new offset
  bool found;                 // false, all else zero, when the zone has none that way
  friend constexpr bool operator==(Transition_Result, Transition_Result) = default;
};

struct [[nodiscard]] Span_Result {
  civil::Span span;  // zero-filled on failure
  Error error;
  friend constexpr bool operator==(const Span_Result&, const Span_Result&) = default;
};

struct [[nodiscard]] Write_Result {
  int64_t length;  // the whole text's length, also when it did not fit
  Error error;
  layout::Error layout_error;  // the pattern's fault, for Error::Pattern
  friend constexpr bool operator==(Write_Result, Write_Result) = default;
};

// ---------------------------------------------------------------------------------------------
// The wall clock
// ---------------------------------------------------------------------------------------------

// The wall clock, offset, daylight flag and abbreviation of the value.
tz::Local_Time local_time(Zoned zoned) noexcept;

// The value whose wall clock reads `wall` in `zone`; a gap or fold is decided by `policy` as
// tz::to_instant decides it (compatible: a gap moves forward by its length, a fold takes the
// earlier instant):
//
//   from_wall_clock(new_york, {{2024, 3, 10}, {2, 30, 0, 0}})                        // 03:30-04:00
//   from_wall_clock(new_york, {{2024, 11, 3}, {1, 30, 0, 0}}, Disambiguation::Later)  //
//   01:30-05:00
//
// Fails with Invalid_Date_Time, Skipped_Time or Repeated_Time (under Reject), or Out_Of_Range.
Zoned_Result from_wall_clock(const tz::Zone* zone, datetime::Date_Time wall,
                             Disambiguation policy = Disambiguation::Compatible) noexcept;

// ---------------------------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------------------------

// The value plus the span. Years, months, weeks and days move the wall-clock date as civil::add
// moves a date (a day past the month's end handled by `overflow`), keeping the wall time,
// resolved as Disambiguation::Compatible resolves; then hours and smaller units move the instant
// exactly. So across a spring-forward night "+1 day" from noon is noon (23 hours later) and
// "+24 hours" is 13:00. Fails with Invalid_Span, Nonexistent_Date or Out_Of_Range.
Zoned_Result add(Zoned zoned, const civil::Span& span,
                 civil::Overflow overflow = civil::Overflow::Constrain) noexcept;

// add(zoned, civil::negated(span), overflow), for a valid span.
Zoned_Result subtract(Zoned zoned, const civil::Span& span,
                      civil::Overflow overflow = civil::Overflow::Constrain) noexcept;

// The span from `one` to `two`. With a largest unit of hours or smaller (the default: hours) it
// is the exact time between the instants. With days or larger, days are counted on the wall
// clock and the rest is exact time, as Temporal counts them: from 2024-03-09T12:00 to
// 2024-03-10T12:00 in New York is PT23H by default and P1D with largest unit day; to 11:30 it
// is PT22H30M, to 12:30 P1DT30M. The options are civil's. The smallest unit (default
// nanosecond), mode (default Trunc) and increment round the result as Temporal rounds it from
// the first value: a day or a calendar unit by where `two` lies between the two candidate wall
// clocks of that unit, so that a day is as long as the zone makes it; a time unit within the
// real day that the time part lies in, a rounding that reaches its end taking the day. A
// rounding that reaches a whole larger unit carries into it, up to the largest unit:
//
//   until(2024-03-09T12:00, 2024-03-10T11:40 [America/New_York],
//         {.largest_unit = Unit::Day, .smallest_unit = Unit::Hour,
//          .rounding_mode = Rounding_Mode::Half_Expand})            // P1D: 23 hours that day
//
// Fails with Invalid_Unit, Units_Out_Of_Order, Invalid_Increment, Invalid_Rounding_Mode,
// Different_Zones (calendar units between zones of different names) or Out_Of_Range, also when
// a wall clock the rounding must reach lies outside time::Time.
Span_Result until(Zoned one, Zoned two, civil::Difference_Options options = {}) noexcept;

// until(one, two) with the rounding mode turned (Ceil and Floor, Half_Ceil and Half_Floor
// swap), negated.
Span_Result since(Zoned one, Zoned two, civil::Difference_Options options = {}) noexcept;

// The value rounded to a multiple of `increment` units, from nanosecond to day, by `mode`. A
// day is the value's own day, of its real length (23, 24, 25 or 23.5 hours), rounded between
// its start and the next day's; smaller units round the wall clock, which is then resolved
// keeping the value's offset where the zone allows it, else as Compatible:
//
//   round(2024-03-10T12:30-04:00[America/New_York], Unit::Day)   // 2024-03-11T00:00-04:00
//   round(2024-03-10T01:50-05:00[America/New_York], Unit::Minute, 30)   // 03:00-04:00
//
// The increment of a day is 1; of the other units it divides the next larger unit and is
// smaller than it. Fails with Invalid_Unit, Invalid_Increment, Invalid_Rounding_Mode or
// Out_Of_Range.
Zoned_Result round(Zoned zoned, civil::Unit unit, int64_t increment = 1,
                   civil::Rounding_Mode mode = civil::Rounding_Mode::Half_Expand) noexcept;

// ---------------------------------------------------------------------------------------------
// Days and transitions
// ---------------------------------------------------------------------------------------------

// The first instant whose wall-clock date is `date`: midnight, the earlier one when midnight
// repeats, 01:00 where the clocks skip from midnight to one. For a day the zone skipped whole
// (2011-12-30 in Pacific/Apia) it is the next day's start. Fails with Invalid_Date_Time or
// Out_Of_Range.
Zoned_Result start_of_day(const tz::Zone* zone, datetime::Date date) noexcept;

// The start of the value's own wall-clock day.
Zoned_Result start_of_day(Zoned zoned) noexcept;

// The next day's start minus this day's: 24 hours on most days, 23 or 25 across a change of
// one hour, 23.5 hours in Australia/Lord_Howe, 0 for a day the zone skipped.
Day_Length_Result day_length(const tz::Zone* zone, datetime::Date date) noexcept;

// The length of the value's own wall-clock day.
Day_Length_Result day_length(Zoned zoned) noexcept;

// The zone's first change of offset strictly after the value's instant, and its last strictly
// before; changes of name or daylight flag alone, under the same offset, do not count.
Transition_Result next_transition(Zoned zoned) noexcept;
Transition_Result previous_transition(Zoned zoned) noexcept;

// ---------------------------------------------------------------------------------------------
// RFC 9557
// ---------------------------------------------------------------------------------------------

// Room for any text written with a zone name of up to tz::MAX_NAME_BYTES bytes.
inline constexpr std::size_t MAX_RFC9557_TEXT = time::RFC3339_MAX_LENGTH + 2 + tz::MAX_NAME_BYTES;

// Writes the wall clock with its offset and the zone's name, as Temporal writes them: seconds
// always, the nanoseconds without trailing zeros, the offset to the minute (rounded half away
// from zero, as an offset of -00:44:30 is written -00:45), "+00:00" for a zero offset, since
// RFC 9557 gives "Z" the meaning "local offset unknown":
//
//   write_rfc9557(text, value)   // "2026-03-08T03:30:00-04:00[America/New_York]"
//
// Fails with Buffer_Too_Small, leaving the buffer's content unspecified, or Out_Of_Range.
Write_Result write_rfc9557(std::span<char> out, Zoned zoned) noexcept;

// What the text says, before any zone is consulted. `zone_name` is a view into the text.
struct [[nodiscard]] Rfc9557_Fields {
  datetime::Date_Time wall;
  int32_t utc_offset;  // seconds east of UTC, as written; 0 without one
  bool has_offset;     // a numeric offset was written
  bool is_utc;         // "Z" was written: the instant is known, the local offset is not
  bool offset_has_seconds;
  std::string_view zone_name;
  Error error;
  int64_t position;  // the byte at fault; 0 without an error
  friend constexpr bool operator==(const Rfc9557_Fields&, const Rfc9557_Fields&) = default;
};

// Reads the whole text in two steps, so that the reader neither allocates nor loads: the first
// step reads the text and hands back the zone's name, the caller loads the zone (or finds it
// among those it keeps), and the second step finds the instant:
//
//   auto fields = core::zoned::read_rfc9557("2024-11-03T01:30-05:00[America/New_York]");
//   if (fields.error != core::zoned::Error::None) return;
//   const core::tz::Zone_Handle zone{core::tz::load(fields.zone_name).zone};
//   auto [value, error] = core::zoned::to_zoned(zone, fields);   // the second 01:30, EST
//
// The grammar read:
//
//   YYYY-MM-DD (T|t|space) hh:mm[:ss[(.|,)f…]] [Z|z|±hh[:mm[:ss]]] [!zone] *([!key=value])
//
// with one to nine fraction digits; second 60 reads as 59; "-00:00" is "+00:00". The zone is
// an IANA name; a bracketed offset is refused (Unsupported_Zone). Annotations: the first
// `u-ca` counts and must be "iso8601" when critical, another calendar being ignored only when
// elective; a second `u-ca` with "!" on either is refused; unknown keys are ignored unless
// critical. The zone's "!" is accepted: it is always acted upon.
Rfc9557_Fields read_rfc9557(std::string_view text) noexcept;

// The value that the fields name in `zone`: "Z" gives its instant whatever the options; a
// written offset is reconciled with the zone's rules by `offset`; the wall clock alone, or
// under Offset_Policy::Ignore, is resolved by `disambiguation`. An offset written to the minute
// matches a zone offset with seconds that rounds to it; one written with seconds must match
// exactly. Fails with the fields' own error, Offset_Mismatch, Skipped_Time, Repeated_Time or
// Out_Of_Range.
Zoned_Result to_zoned(const tz::Zone* zone, const Rfc9557_Fields& fields,
                      Offset_Policy offset = Offset_Policy::Reject,
                      Disambiguation disambiguation = Disambiguation::Compatible) noexcept;

// ---------------------------------------------------------------------------------------------
// Layout patterns
// ---------------------------------------------------------------------------------------------

// Writes the value with a core::layout pattern at its own offset, "%Z" giving the zone's
// abbreviation ("EST", "EDT"):
//
//   write_pattern(text, "%Y-%m-%d %H:%M %Z", value)   // "2024-03-10 12:00 EDT"
//
// Fails with Pattern (the fault in `layout_error`); a result longer than `out` is
// Buffer_Too_Small with the length it needs.
Write_Result write_pattern(std::span<char> out, std::string_view pattern, Zoned zoned) noexcept;

}  // namespace core::zoned

// ---------------------------------------------------------------------------------------------
// Descriptions of the enumerations above and of those of core::civil and core::layout, so that
// the formatter prints their names ("%v" of Error::Skipped_Time is "Skipped_Time"). The calendar
// and layout packages stay free of the runtime; this is the first package that sees both and
// the runtime's type descriptions. The three error enumerations print with their package.
// ---------------------------------------------------------------------------------------------

template <>
struct base::runtime::Type_Of<core::zoned::Error> {
  static constexpr Enum_Value values[] = {
      {"None", 0},
      {"Invalid_Date_Time", 1},
      {"Skipped_Time", 2},
      {"Repeated_Time", 3},
      {"Out_Of_Range", 4},
      {"Invalid_Span", 5},
      {"Nonexistent_Date", 6},
      {"Buffer_Too_Small", 7},
      {"Invalid_Text", 8},
      {"Missing_Zone", 9},
      {"Unsupported_Zone", 10},
      {"Critical_Annotation", 11},
      {"Conflicting_Calendar", 12},
      {"Offset_Mismatch", 13},
      {"Pattern", 14},
      {"Invalid_Unit", 15},
      {"Units_Out_Of_Order", 16},
      {"Invalid_Increment", 17},
      {"Invalid_Rounding_Mode", 18},
      {"Different_Zones", 19},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::zoned::Error),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::zoned::Error),
                                  .name = "zoned::Error",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::zoned::Offset_Policy> {
  static constexpr Enum_Value values[] = {
      {"Reject", 0},
      {"Use", 1},
      {"Ignore", 2},
      {"Prefer", 3},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::zoned::Offset_Policy),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::zoned::Offset_Policy),
                                  .name = "Offset_Policy",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::civil::Error> {
  static constexpr Enum_Value values[] = {
      {"None", 0},
      {"Invalid_Date", 1},
      {"Invalid_Time", 2},
      {"Mixed_Signs", 3},
      {"Field_Out_Of_Range", 4},
      {"Nonexistent_Date", 5},
      {"Out_Of_Range", 6},
      {"Invalid_Unit", 7},
      {"Units_Out_Of_Order", 8},
      {"Invalid_Increment", 9},
      {"Invalid_Rounding_Mode", 10},
      {"Invalid_Text", 11},
      {"Relative_To_Required", 12},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::civil::Error),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::civil::Error),
                                  .name = "civil::Error",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::civil::Unit> {
  static constexpr Enum_Value values[] = {
      {"Auto", 0},   {"Nanosecond", 1}, {"Microsecond", 2}, {"Millisecond", 3},
      {"Second", 4}, {"Minute", 5},     {"Hour", 6},        {"Day", 7},
      {"Week", 8},   {"Month", 9},      {"Year", 10},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::civil::Unit),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::civil::Unit),
                                  .name = "Unit",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::civil::Rounding_Mode> {
  static constexpr Enum_Value values[] = {
      {"Ceil", 0},       {"Floor", 1},       {"Expand", 2},     {"Trunc", 3},     {"Half_Ceil", 4},
      {"Half_Floor", 5}, {"Half_Expand", 6}, {"Half_Trunc", 7}, {"Half_Even", 8},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::civil::Rounding_Mode),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::civil::Rounding_Mode),
                                  .name = "Rounding_Mode",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::civil::Overflow> {
  static constexpr Enum_Value values[] = {
      {"Constrain", 0},
      {"Reject", 1},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::civil::Overflow),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::civil::Overflow),
                                  .name = "Overflow",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::layout::Error> {
  static constexpr Enum_Value values[] = {
      {"None", 0},
      {"Unknown_Conversion", 1},
      {"Invalid_Modifier", 2},
      {"Incomplete_Directive", 3},
      {"Offset_Out_Of_Range", 4},
      {"Expected_Digit", 5},
      {"Expected_Literal", 6},
      {"Unknown_Name", 7},
      {"Missing_Text", 8},
      {"Trailing_Text", 9},
      {"Month_Out_Of_Range", 10},
      {"Day_Out_Of_Range", 11},
      {"Hour_Out_Of_Range", 12},
      {"Minute_Out_Of_Range", 13},
      {"Second_Out_Of_Range", 14},
      {"Day_Of_Year_Out_Of_Range", 15},
      {"Week_Out_Of_Range", 16},
      {"Weekday_Out_Of_Range", 17},
      {"Weekday_Mismatch", 18},
      {"Day_Of_Year_Mismatch", 19},
      {"Time_Out_Of_Range", 20},
      {"Zone_Out_Of_Range", 21},
      {"Mixed_Format", 22},
      {"Week_Mismatch", 23},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::layout::Error),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::layout::Error),
                                  .name = "layout::Error",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::layout::Iso_Date_Form> {
  static constexpr Enum_Value values[] = {
      {"Calendar", 0},
      {"Week", 1},
      {"Ordinal", 2},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::layout::Iso_Date_Form),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::layout::Iso_Date_Form),
                                  .name = "Iso_Date_Form",
                                  .base = &enumeration};
};
