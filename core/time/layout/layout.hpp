// core::layout — instants as text in any layout: strftime-style patterns written and read, HTTP
// and e-mail dates, and the ISO 8601 forms beyond RFC 3339.
//
// Nothing here allocates, reads a locale or throws. Writers fill the caller's buffer and return
// the length written, or the length needed when it does not fit; readers take the whole text.
// Every failure is a result that says what went wrong and at which byte of the pattern or text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/time/datetime/datetime.hpp"
#include "core/time/time.hpp"

namespace core::layout {

// ---------------------------------------------------------------------------------------------
// Results shared by every writer and reader of the package
// ---------------------------------------------------------------------------------------------

// What went wrong. Pattern errors point into the pattern, text errors into the text.
enum class Error : uint8_t {
  None,
  // The pattern.
  Unknown_Conversion,    // "%Q"
  Invalid_Modifier,      // "E" or "O" before a conversion it does not modify: "%Ed"
  Incomplete_Directive,  // the pattern ends inside a directive: "%", "%5", "%E"
  // The value written.
  Offset_Out_Of_Range,  // an offset beyond what the form can carry
  // The text read.
  Expected_Digit,    // a non-digit where digits are due
  Expected_Literal,  // the text differs from the pattern's literal or the grammar's
  Unknown_Name,      // no weekday, month or zone name matches
  Missing_Text,      // the text ends before the pattern or the grammar does
  Trailing_Text,     // text remains after the whole pattern or grammar
  Month_Out_Of_Range,
  Day_Out_Of_Range,          // day 32, or past the month's end: 29 February of a common year
  Hour_Out_Of_Range,         // hour 24; "%I" outside 1..12
  Minute_Out_Of_Range,       // minute 60
  Second_Out_Of_Range,       // second 60 or 61
  Day_Of_Year_Out_Of_Range,  // a day of the year beyond the year
  Week_Out_Of_Range,         // a week the year lacks
  Weekday_Out_Of_Range,      // "%u" outside 1..7
  Weekday_Mismatch,          // a weekday that disagrees with the date
  Day_Of_Year_Mismatch,      // a day of the year that disagrees with the date
  Time_Out_Of_Range,         // the fields name an instant outside `time::Time`
  Zone_Out_Of_Range,         // a zone's hours above 23 or its minutes above 59
  Mixed_Format,              // ISO 8601's basic and extended formats in one text
  Week_Mismatch,             // a week number that disagrees with the date
};

// A writer's answer. `length` is the text's whole length: when it exceeds the buffer, nothing
// past the buffer's end was written and the caller may retry with `length` bytes.
struct [[nodiscard]] Write_Result {
  int64_t length;
  Error error;
  int64_t position;  // the pattern's byte at fault; 0 without an error
};

// A reader's answer: the instant, the offset the text gave in seconds east of UTC (0 when it
// gave none), and on failure the byte of the text (or of the pattern) at fault.
struct [[nodiscard]] Read_Result {
  time::Time time;
  int32_t utc_offset;
  Error error;
  int64_t position;
};

// ---------------------------------------------------------------------------------------------
// HTTP dates (RFC 9110 §5.6.7)
// ---------------------------------------------------------------------------------------------
//
//   char text[core::layout::HTTP_DATE_LENGTH];
//   auto [length, error, at] = core::layout::time_to_http_date(text, t);  // "Sun, 06 Nov 1994 …"
//   auto [u, offset, e, where] = core::layout::parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT");
//
// The three forms are read exactly as the grammar spells them: names and "GMT" in their case,
// single spaces (asctime's day may be " 6" or "06"), two-digit days, hours, minutes and seconds.
// Every form is UTC, so the offset read is always 0. The grammar's leap second, 23:59:60, reads
// as 23:59:59, the whole second it is seen in; second 60 at any other minute is refused, as is
// a weekday that disagrees with the date.

// IMF-fixdate's length, and so that of every text the writer writes.
inline constexpr std::size_t HTTP_DATE_LENGTH = 29;

// Writes `t` as IMF-fixdate, its second floored. Writes nothing when `out` is shorter than
// HTTP_DATE_LENGTH; the length is that either way.
Write_Result time_to_http_date(std::span<char> out, time::Time t) noexcept;

// Reads an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), an rfc850-date ("Sunday, 06-Nov-94
// 08:49:37 GMT") or an asctime-date ("Sun Nov  6 08:49:37 1994"), the whole text. rfc850's
// two-digit year is the latest year with those digits whose timestamp lies no more than 50 years
// after `now` (the fields compared as written, year + 50 against `now`'s); pass `now` to make a
// reading repeatable.
Read_Result parse_http_date(std::string_view text, time::Time now = time::now()) noexcept;

// ---------------------------------------------------------------------------------------------
// E-mail dates (RFC 5322 §3.3, §4.3)
// ---------------------------------------------------------------------------------------------
//
//   char text[core::layout::EMAIL_DATE_LENGTH];
//   auto written = core::layout::time_to_email_date(text, t, -360);  // "… 09:55:06 -0600"
//   auto [u, offset, unknown, e, at] = core::layout::parse_email_date("21 Nov 97 09:55 EST");
//
// The reader takes the obsolete syntax too: comments (nested, with quoted pairs) and folding
// white space (CRLF then a space or tab) between any two tokens, names in any case, a one- or
// two-digit day, optional seconds, two-digit years (00–49 → 20xx, 50–99 → 19xx), three-digit
// years (+1900), the zone names UT, GMT, EST, EDT, CST, CDT, MST, MDT, PST and PDT. "-0000",
// the military letters and any other alphabetic zone carry no offset the RFC trusts: they read
// as offset 0 with `offset_unknown` set. Second 60 is read only where it names 23:59:60 UTC,
// as the whole second 23:59:59. Refused: a weekday that disagrees with the date, a one-digit
// hour, minute or second, a zone's hours above 23 or minutes above 59, a missing zone, trailing
// text other than white space and comments.

// The length of every text the writer writes: "Thu, 17 Dec 2026 23:18:49 +0000".
inline constexpr std::size_t EMAIL_DATE_LENGTH = 31;

// An e-mail date read: the instant, the zone's offset in seconds east of UTC (0 when unknown),
// and whether the zone left the local offset unknown. Zero-filled beside an error.
struct [[nodiscard]] Email_Read_Result {
  time::Time time;
  int32_t utc_offset;
  bool offset_unknown;
  Error error;
  int64_t position;
};

// Writes `t` as "Thu, 17 Dec 2026 23:18:49 +0000": the clock reading `utc_offset` minutes
// (-1439 to 1439) east of UTC, its second floored. Writes nothing when `out` is shorter than
// EMAIL_DATE_LENGTH; an offset out of range is Offset_Out_Of_Range with length 0.
Write_Result time_to_email_date(std::span<char> out, time::Time t, int64_t utc_offset) noexcept;

// Reads a whole date-time field body, current or obsolete syntax.
Email_Read_Result parse_email_date(std::string_view text) noexcept;

// ---------------------------------------------------------------------------------------------
// ISO 8601 beyond RFC 3339
// ---------------------------------------------------------------------------------------------
//
//   char text[core::layout::ISO8601_MAX_LENGTH];
//   core::layout::time_to_iso8601(text, t, 60, core::layout::Iso_Date_Form::Week);
//   // "2020-W53-5T00:30:00+01:00"
//   auto [u, offset, e, at] = core::layout::parse_iso8601("2020W535T0030,5+01");
//
// Read: a date, calendar (YYYY-MM-DD, YYYYMMDD), week (YYYY-Www-D, YYYYWwwD) or ordinal
// (YYYY-DDD, YYYYDDD), alone or followed by "T" or a space and a time: hh, hh:mm, hh:mm:ss
// (basic: hh, hhmm, hhmmss), its last part with a "." or "," fraction of 1 to 9 digits (of an
// hour or a minute too, which nine digits still give to the nanosecond), and an offset: Z, ±hh,
// ±hh:mm (basic: ±hhmm). The whole text is in one format, basic or extended. A date alone is
// the instant of its 00:00 in UTC; a time without an offset is read as UTC. Both give offset 0,
// as "Z" does. Refused: hour 24, second 60, a week or a day the year lacks, a zone's hours above
// 23 or minutes above 59.
//
// Written: the extended date in the form asked for, "T", hh:mm:ss, the fraction without its
// trailing zeros (none when they are all zero), and the offset ("Z" for 0, else ±hh:mm). The
// reader reads every text the writer writes back to its instant and offset.

enum class Iso_Date_Form : uint8_t {
  Calendar,  // 2020-12-31
  Week,      // 2020-W53-4
  Ordinal,   // 2020-366
};

// The longest text written: "2262-04-12T23:46:16.854775807+23:59".
inline constexpr std::size_t ISO8601_MAX_LENGTH = 35;

// Writes `t` as the clock reading `utc_offset` minutes (-1439 to 1439) east of UTC. Writes
// nothing when `out` is shorter than the text; an offset out of range is Offset_Out_Of_Range
// with length 0.
Write_Result time_to_iso8601(std::span<char> out, time::Time t, int64_t utc_offset,
                             Iso_Date_Form form) noexcept;

// Reads a whole ISO 8601 date or date and time, as above.
Read_Result parse_iso8601(std::string_view text) noexcept;

}  // namespace core::layout

// The directives' parser, the field writers and readers and the compiled steps; they use the
// results above.
#include "core/time/layout/pattern.hpp"       // IWYU pragma: export
#include "core/time/layout/pattern_read.hpp"  // IWYU pragma: export

namespace core::layout {

// ---------------------------------------------------------------------------------------------
// Patterns
// ---------------------------------------------------------------------------------------------
//
// A pattern is text with strftime directives: "%" [flags] [width] [E|O] conversion. Written, a
// pattern gives what the C library's strftime gives in the C locale for the instant's local
// fields, every conversion, flag ("_" "-" "0" "^" "#"), width and modifier alike, with four
// additions: "%:z" (+hh:mm), "%::z" (+hh:mm:ss), "%N" (nine digits of the nanoseconds) and
// "%1N".."%9N" (that many, truncated). Where the C library is at fault the writer is not: a
// width on "%z" counts the sign once ("%10z": "+000000100"), "%^P" writes "AM", and "%012s" of
// an instant before 1970 writes the zeros after the sign. An unknown conversion ("%Q"), "E" or
// "O" before a conversion it does not modify ("%Ed") and a pattern that ends inside a directive
// ("%", "%5", "%E") are refused, at the position of their "%".
//
//   char text[64];
//   auto [length, error, at] = core::layout::write_pattern(text, "%Y-%m-%d %H:%M:%S %z", t, 3600);
//   auto [u, offset, e, where] = core::layout::read_pattern({text, size_t(length)},
//                                                           "%Y-%m-%d %H:%M:%S %z");  // u == t
//   auto w = core::layout::write_pattern<"%FT%T.%N%:z">(text, t, -18000);  // checked compiling

// Writes `t` seen at `utc_offset` seconds east of UTC (-86399..86399) with `pattern`; "%Z"
// writes `zone` as given. Returns the whole length, or the length needed when it exceeds `out`
// (what fits is written, and nothing past it); Offset_Out_Of_Range at position 0, or the
// pattern's error at its directive's "%", with length 0 and the buffer's content unspecified.
Write_Result write_pattern(std::span<char> out, std::string_view pattern, time::Time t,
                           int32_t utc_offset, std::string_view zone = {}) noexcept;

// The same for a pattern known while compiling: checked then (a pattern the run-time writer
// refuses does not compile, and the message names its directive) and compiled into its steps,
// so that writing it parses nothing.
template <detail::Pattern_Text P>
Write_Result write_pattern(std::span<char> out, time::Time t, int32_t utc_offset,
                           std::string_view zone = {}) noexcept;

// Reads the whole `text` with `pattern`. The conversions are the writer's, read back:
// - names (%a %A %b %B %h %p %P) in any case, full or abbreviated;
// - numbers of at most their written width (%Y %G 4, %j 3, %u %w 1, the others 2, or the
//   directive's width when larger), after optional spaces, leading zeros allowed; %s a signed
//   count of seconds; %N one to nine (or its width of) fraction digits; %y is 1969..2068, %C
//   with %y the century;
// - %z +hhmm, %:z +hh:mm, %::z +hh:mm:ss, at most ±23:59(:59); %Z a name, read and ignored;
// - white space in the pattern, %n and %t match zero or more white space; other bytes match
//   themselves.
// Fields the pattern does not give are those of 1970-01-01 00:00:00; a date comes from the month
// and day, else the day of the year, else the ISO week (%G or %g, %V, a weekday or Monday); a
// weekday, day of the year or week given beside it must agree with it. %s, when read, gives the
// instant. The offset is applied only when the pattern reads one. Returns the instant, the offset
// and no error; or zeros with the error and the byte at fault, of the text (or of the pattern,
// for an error of the pattern).
Read_Result read_pattern(std::string_view text, std::string_view pattern) noexcept;

// The same for a pattern known while compiling: checked then as write_pattern<…>'s is, and
// compiled into its steps (literal runs compared whole, each directive's field reader called
// directly), so that reading parses no pattern. Its results and refusals are the run-time
// reader's, reason and byte alike.
//
//   auto [u, offset, e, where] = core::layout::read_pattern<"%Y-%m-%d %H:%M:%S %z">(text);
template <detail::Pattern_Text P>
Read_Result read_pattern(std::string_view text) noexcept;

// ---------------------------------------------------------------------------------------------
// Implementation
// ---------------------------------------------------------------------------------------------

template <detail::Pattern_Text P>
Write_Result write_pattern(std::span<char> out, time::Time t, int32_t utc_offset,
                           std::string_view zone) noexcept {
  using Compiled = detail::Compiled<P>;
  static_assert(detail::ACCEPTED<P>);
  if (utc_offset < -detail::MAX_OFFSET_SECONDS || utc_offset > detail::MAX_OFFSET_SECONDS) {
    return {0, Error::Offset_Out_Of_Range, 0};
  }
  const detail::Local_Fields fields = detail::local_fields(t, utc_offset, zone);
  constexpr auto steps = std::make_index_sequence<Compiled::count>{};
  if (out.size() >= Compiled::longest + Compiled::zones * zone.size()) {
    detail::Direct_Sink sink{out.data(), out.data()};
    detail::write_steps<P>(sink, fields, steps);
    return {sink.length(), Error::None, 0};
  }
  std::array<char, detail::MAX_PIECE> spill;
  detail::Bounded_Sink sink{out, spill};
  detail::write_steps<P>(sink, fields, steps);
  return {sink.length(), Error::None, 0};
}

template <detail::Pattern_Text P>
Read_Result read_pattern(std::string_view text) noexcept {
  static_assert(detail::ACCEPTED<P>);
  detail::Pattern_Reader reader{text};
  constexpr auto steps = std::make_index_sequence<detail::Compiled<P>::count>{};
  if (!detail::read_steps<P>(reader, steps) || !reader.at_end()) return reader.failure();
  return detail::resolve_pattern_fields(reader.fields());
}

}  // namespace core::layout
