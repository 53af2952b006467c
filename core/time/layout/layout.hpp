// core::layout — instants as text in any layout: strftime-style patterns written and read, HTTP
// and e-mail dates, and the ISO 8601 forms beyond RFC 3339.
//
// Nothing here allocates, reads a locale or throws. Writers fill the caller's buffer and return
// the length written, or the length needed when it does not fit; readers take the whole text.
// Every failure is a result that says what went wrong and at which byte of the pattern or text.
#pragma once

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
  Expected_Digit,     // a non-digit where digits are due
  Expected_Literal,   // the text differs from the pattern's literal or the grammar's
  Unknown_Name,       // no weekday, month or zone name matches
  Missing_Text,       // the text ends before the pattern or the grammar does
  Trailing_Text,      // text remains after the whole pattern or grammar
  Month_Out_Of_Range,
  Day_Out_Of_Range,        // day 32, or past the month's end: 29 February of a common year
  Hour_Out_Of_Range,       // hour 24; "%I" outside 1..12
  Minute_Out_Of_Range,     // minute 60
  Second_Out_Of_Range,     // second 60 or 61
  Day_Of_Year_Out_Of_Range,  // a day of the year beyond the year
  Week_Out_Of_Range,       // a week the year lacks
  Weekday_Out_Of_Range,    // "%u" outside 1..7
  Weekday_Mismatch,        // a weekday that disagrees with the date
  Day_Of_Year_Mismatch,    // a day of the year that disagrees with the date
  Time_Out_Of_Range,       // the fields name an instant outside `time::Time`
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

}  // namespace core::layout
