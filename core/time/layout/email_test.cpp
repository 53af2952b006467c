/*
 * Exercises parse_email_date and time_to_email_date against tables of cases: dates to be read,
 * instants to be written and read back, and texts to be refused. The accepted dates and the
 * instants come from the two .inc files; the refused texts stand in the last test. Loops over
 * these tables trace the case's text, so a failed check names its entry.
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

#include "core/time/layout/email_cases.inc"

#include "core/time/layout/write_cases.inc"

TEST(EmailDate, ReadsTheAppendixExamplesAndTheObsoleteSyntax) {
  for (const Email_Case& c : EMAIL_CASES) {
    SCOPED_TRACE(c.text);
    const layout::Email_Read_Result r = layout::parse_email_date(c.text);
    EXPECT_EQ(r.error, Error::None);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.time, Time{c.expected});
    EXPECT_EQ(r.utc_offset, c.utc_offset);
    EXPECT_EQ(r.offset_unknown, c.offset_unknown);
  }
}

TEST(EmailDate, WritesTheLocalReadingWithItsOffsetAndReadsItBack) {
  for (const Write_Case& c : WRITE_CASES) {
    SCOPED_TRACE(c.email);
    std::array<char, layout::EMAIL_DATE_LENGTH> text{};
    const layout::Write_Result w = layout::time_to_email_date(text, Time{c.nanos}, c.utc_offset);
    EXPECT_EQ(w.error, Error::None);
    // ASSERT, since the comparison and the parse below take the whole array as the text written.
    ASSERT_EQ(w.length, static_cast<int64_t>(layout::EMAIL_DATE_LENGTH));
    EXPECT_EQ(std::string_view(text.data(), text.size()), c.email);
    const layout::Email_Read_Result r = layout::parse_email_date({text.data(), text.size()});
    // The nanoseconds past the last whole second, rounding down before 1970 too: -1 % 1000000000
    // is -1, which becomes 999999999, so the second starts at -1000000000. The text holds whole
    // seconds only, so this part is lost in the round trip.
    const int64_t into_second = (c.nanos % 1000000000 + 1000000000) % 1000000000;
    // Compared this way round because c.nanos - into_second would overflow int64_t for just these
    // cases.
    if (c.nanos < INT64_MIN + into_second) {  // the whole second lies before the first of Time
      EXPECT_EQ(r.error, Error::Time_Out_Of_Range);
      continue;
    }
    EXPECT_EQ(r.error, Error::None);
    EXPECT_EQ(r.time._nsec, c.nanos - into_second);
    // The writer takes the offset in minutes and the reader returns it in seconds: 90 comes back
    // as 5400.
    EXPECT_EQ(r.utc_offset, c.utc_offset * 60);
    // A zero offset is written "+0000", and only "-0000" reads as unknown.
    EXPECT_FALSE(r.offset_unknown);
  }
}

TEST(EmailDate, RefusesAnOffsetBeyondADayAndWritesNothingIntoAShortBuffer) {
  std::array<char, layout::EMAIL_DATE_LENGTH> text{};
  text.fill('x');
  // The nearest refused values on either side, as 1439 minutes is the largest offset accepted.
  for (const int64_t offset : {-1440, 1440}) {
    const layout::Write_Result w = layout::time_to_email_date(text, Time{0}, offset);
    EXPECT_EQ(w.length, 0);
    EXPECT_EQ(w.error, Error::Offset_Out_Of_Range);
  }
  // A buffer one byte short is no error: the result carries the length needed, and the caller
  // tells the two outcomes apart by comparing it with the buffer's size.
  const layout::Write_Result w =
      layout::time_to_email_date(std::span<char>(text.data(), text.size() - 1), Time{0}, 0);
  EXPECT_EQ(w.length, 31);
  EXPECT_EQ(w.error, Error::None);
  EXPECT_EQ(std::string_view(text.data(), text.size()), std::string(31, 'x'));
}

struct Email_Error_Case {
  std::string_view text;
  Error error;
  int64_t position;
};

TEST(EmailDate, RefusesWhatNeitherSyntaxAllows) {
  // Positions count bytes from 0 and point at the start of a field that is out of range, or at the
  // byte where the grammar broke off. The order of checks matters: 1 Jan 1000 has its true
  // weekday, since a wrong one would give Weekday_Mismatch before the range is looked at. The
  // 19-digit year is refused by its digit count, before its value is computed.
  constexpr Email_Error_Case cases[] = {
      {"Thu, 21 Nov 1997 09:55:06 -0600", Error::Weekday_Mismatch, 0},
      {"Fri, 21 Nov 1997 09:55:06 -0660", Error::Zone_Out_Of_Range, 26},
      {"Fri, 21 Nov 1997 09:55:06 +2400", Error::Zone_Out_Of_Range, 26},
      {"Fri, 21 Nov 1997 9:55:06 -0600", Error::Expected_Digit, 18},  // one-digit hour
      {"Fri, 21 Nov 1997 09:5:06 -0600", Error::Expected_Digit, 21},
      {"Fri, 21 Nov 1997 09:55:06 -0600 x", Error::Trailing_Text, 32},
      {"Fri, 21 Nov 1997 09:55:06 -0600 (open", Error::Missing_Text, 37},
      {"Fri, 21 Nov 1997 09:55:06 -0600 (a \\", Error::Missing_Text, 36},
      {"Fri, 21 Nov 1997 09:55:06", Error::Missing_Text, 25},  // no zone
      {"Fri, 21 Nov 1997 09:55:06 -060", Error::Missing_Text, 30},
      {"Fri, 21 Nov 1997 09:55:06 -06000", Error::Trailing_Text, 31},
      {"Fri 21 Nov 1997 09:55:06 -0600", Error::Expected_Literal, 4},  // the comma
      {"Friday, 21 Nov 1997 09:55:06 -0600", Error::Unknown_Name, 0},
      {"Fri, 21 November 1997 09:55:06 -0600", Error::Unknown_Name, 8},
      {"Fri, 121 Nov 1997 09:55:06 -0600", Error::Expected_Literal, 7},
      {"Fri, 21 Nov 7 09:55:06 -0600", Error::Expected_Digit, 13},          // one-digit year
      {"Fri, 21 Nov 1997 09:55:06\r\n-0600", Error::Expected_Literal, 25},  // CRLF, no WSP
      {"Fri, 21 Nov 1997 09:55:06 (a\nb) -0600", Error::Expected_Literal, 28},
      {"Fri, 31 Nov 1997 09:55:06 -0600", Error::Day_Out_Of_Range, 5},
      {"Fri, 21 Nov 1997 24:00:00 -0600", Error::Hour_Out_Of_Range, 17},
      {"Fri, 21 Nov 1997 09:60:00 -0600", Error::Minute_Out_Of_Range, 20},
      {"Fri, 21 Nov 1997 23:59:60 -0600", Error::Second_Out_Of_Range, 23},  // not 23:59:60 UTC
      {"Fri, 21 Nov 1997 09:55:61 -0600", Error::Second_Out_Of_Range, 23},
      {"Wed, 1 Jan 1000 00:00 +0000", Error::Time_Out_Of_Range, 11},
      {"1 Jan 1234567890123456789 00:00 +0000", Error::Time_Out_Of_Range, 6},
      {"", Error::Missing_Text, 0},
  };
  for (const Email_Error_Case& c : cases) {
    SCOPED_TRACE(c.text);
    const layout::Email_Read_Result r = layout::parse_email_date(c.text);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.position, c.position);
    // A refused text leaves no partial result, even when the fault comes after the date and zone
    // were read.
    EXPECT_EQ(r.time, Time{});
    EXPECT_EQ(r.utc_offset, 0);
    EXPECT_FALSE(r.offset_unknown);
  }
}

}  // namespace
