/*
 * Checks `parse_http_date` and `time_to_http_date`, partly against the tables from the two
 * included case lists and partly against literals written here. What the writer produces is fed
 * straight back to the reader, so the write test covers both directions. Each call to the reader
 * passes an explicit `now`, which keeps two-digit years from depending on the day the tests run.
 * The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/time/layout/layout.hpp"

namespace {

namespace layout = core::layout;
using core::time::Time;
using layout::Error;

#include "core/time/layout/http_cases.inc"

#include "core/time/layout/write_cases.inc"

constexpr Time JUNE_2026{1780272000000000000};  // 2026-06-01T00:00:00Z

// Each case carries its own `now`, because a two-digit year has no meaning without one. With a
// `now` in June 2026, "94" reads as 1994, since 2094 would lie more than 50 years ahead.
TEST(HttpDate, ReadsTheThreeFormsAndTheTwoDigitYearWindow) {
  for (const Http_Case& c : HTTP_CASES) {
    SCOPED_TRACE(c.text);
    const layout::Read_Result r = layout::parse_http_date(c.text, Time{c.now});
    EXPECT_EQ(r.error, Error::None);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.time, Time{c.expected});
    EXPECT_EQ(r.utc_offset, 0);
  }
}

TEST(HttpDate, WritesImfFixdateWithTheSecondFloored) {
  for (const Write_Case& c : WRITE_CASES) {
    SCOPED_TRACE(c.http);
    // Exactly 29 characters with no room for a terminator, so the text is always viewed through an
    // explicit size.
    std::array<char, layout::HTTP_DATE_LENGTH> text{};
    const layout::Write_Result w = layout::time_to_http_date(text, Time{c.nanos});
    EXPECT_EQ(w.error, Error::None);
    ASSERT_EQ(w.length, static_cast<int64_t>(layout::HTTP_DATE_LENGTH));
    EXPECT_EQ(std::string_view(text.data(), text.size()), c.http);
    // And reads back to the whole second, which the first instant of Time does not have.
    const layout::Read_Result r = layout::parse_http_date({text.data(), text.size()}, JUNE_2026);
    // The remainder is shifted to be non-negative because `%` keeps the sign of the dividend. For
    // -1 ns it gives (-1 + 1000000000) % 1000000000 = 999999999, so the floor is -1000000000, the
    // second before the epoch, and not 0.
    const int64_t into_second = (c.nanos % 1000000000 + 1000000000) % 1000000000;
    // Asks whether the floored second falls below INT64_MIN without computing it, since `c.nanos -
    // into_second` would overflow here. For INT64_MIN itself `into_second` is 145224192, so the
    // text names an instant that Time cannot hold.
    if (c.nanos < INT64_MIN + into_second) {
      EXPECT_EQ(r.error, Error::Time_Out_Of_Range);
    } else {
      EXPECT_EQ(r.error, Error::None);
      EXPECT_EQ(r.time._nsec, c.nanos - into_second);
    }
  }
}

// A short buffer is not an error: the result has Error::None and the length needed, so a caller
// has to compare `length` with its buffer. The span stops one byte short of the array, and the
// fill of 'x' shows any byte touched, the one past the span included.
TEST(HttpDate, WritesNothingIntoAShortBuffer) {
  std::array<char, layout::HTTP_DATE_LENGTH> text{};
  text.fill('x');
  const layout::Write_Result w =
      layout::time_to_http_date(std::span<char>(text.data(), text.size() - 1), Time{0});
  EXPECT_EQ(w.length, 29);
  EXPECT_EQ(w.error, Error::None);
  EXPECT_EQ(std::string_view(text.data(), text.size()), std::string(29, 'x'));
}

TEST(HttpDate, ReadsTheLeapSecondOnlyAtTheEndOfTheDay) {
  const layout::Read_Result leap =
      layout::parse_http_date("Sun, 06 Nov 1994 23:59:60 GMT", JUNE_2026);
  EXPECT_EQ(leap.error, Error::None);
  EXPECT_EQ(leap.time, Time{784166399000000000});  // 23:59:59, the second it is seen in
  const layout::Read_Result elsewhere =
      layout::parse_http_date("Sun, 06 Nov 1994 08:49:60 GMT", JUNE_2026);
  EXPECT_EQ(elsewhere.error, Error::Second_Out_Of_Range);
  EXPECT_EQ(elsewhere.position, 23);
}

// `position` is a zero-based byte offset into `text`. It equals the text's size when the text ends
// too soon, as with 25 for the date that lacks " GMT".
struct Http_Error_Case {
  std::string_view text;
  Error error;
  int64_t position;
};

TEST(HttpDate, RefusesWhatTheGrammarDoesNotSpell) {
  // A field out of range is reported at the field's first byte, which for asctime's " 0" is the
  // padding space at 8. A weekday mismatch points at the name, byte 0, and an instant outside Time
  // at the year, byte 12.
  constexpr Http_Error_Case cases[] = {
      {"Sun Nov 6 08:49:37 1994", Error::Expected_Digit, 9},           // one space, one digit
      {"Sun, 6 Nov 1994 08:49:37 GMT", Error::Expected_Digit, 6},      // one-digit day
      {"Sun, 06 Nov 1994 08:49:37 UTC", Error::Expected_Literal, 26},  // not GMT
      {"Sun, 06 Nov 1994 08:49:37 +0000", Error::Expected_Literal, 26},
      {"Sun, 06 Nov 1994 08:49:37 gmt", Error::Expected_Literal, 26},  // case-sensitive
      {"sun, 06 Nov 1994 08:49:37 GMT", Error::Unknown_Name, 0},
      {"Sun, 06 nov 1994 08:49:37 GMT", Error::Unknown_Name, 8},
      {"Sunday, 06 Nov 1994 08:49:37 GMT", Error::Expected_Literal, 10},  // rfc850 wants "-"
      {"Sun,  06 Nov 1994 08:49:37 GMT", Error::Expected_Digit, 5},       // two spaces
      {"Sun, 06 Nov 1994 08:49:37 GMT ", Error::Trailing_Text, 29},
      {"Sun, 06 Nov 1994 08:49:37", Error::Missing_Text, 25},
      {"", Error::Missing_Text, 0},
      {"Mon, 06 Nov 1994 08:49:37 GMT", Error::Weekday_Mismatch, 0},
      {"Monday, 06-Nov-94 08:49:37 GMT", Error::Weekday_Mismatch, 0},
      {"Mon Nov  6 08:49:37 1994", Error::Weekday_Mismatch, 0},
      {"Sun, 31 Nov 1994 08:49:37 GMT", Error::Day_Out_Of_Range, 5},
      {"Thu, 29 Feb 2023 08:49:37 GMT", Error::Day_Out_Of_Range, 5},
      {"Sun Nov  0 08:49:37 1994", Error::Day_Out_Of_Range, 8},
      {"Sun, 06 Nov 1994 24:00:00 GMT", Error::Hour_Out_Of_Range, 17},
      {"Sun, 06 Nov 1994 08:60:37 GMT", Error::Minute_Out_Of_Range, 20},
      {"Sun, 06 Nov 1994 08:49:61 GMT", Error::Second_Out_Of_Range, 23},
      {"Wed, 01 Jan 1000 00:00:00 GMT", Error::Time_Out_Of_Range, 12},
      {"Sat, 12 Apr 2262 00:00:00 GMT", Error::Time_Out_Of_Range, 12},
  };
  for (const Http_Error_Case& c : cases) {
    SCOPED_TRACE(c.text);
    const layout::Read_Result r = layout::parse_http_date(c.text, JUNE_2026);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.position, c.position);
    // A refused text must give the zero instant, even where its fields were all read before the
    // refusal, as in the weekday mismatches.
    EXPECT_EQ(r.time, Time{});
  }
}

}  // namespace
