/*
 * Checks read_pattern on tables of texts, each with the instant and offset, or the error and byte
 * position, that it must give. One table holds readings that succeed, another refusals, and a
 * short test covers two-digit years. A shared template then feeds the same texts to the run-time
 * and the compiled reader and requires equal results. The last test sends instants through
 * write_pattern and back, which holds the writer and the reader to the same layout. Expected
 * instants are nanoseconds since 1970 in UTC.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "core/time/layout/layout.hpp"

namespace {

using core::layout::Error;
using core::layout::read_pattern;
using core::layout::write_pattern;
using core::time::Time;

// Whole seconds since 1970 from Python: calendar.timegm((y, m, d, H, M, S)).
constexpr int64_t SECOND = 1000000000;
// The time of day is 7 * 3600 + 8 * 60 + 9 = 25689 seconds, so the rows below that give this date
// alone expect 1709622489 - 25689 = 1709596800.
constexpr Time REFERENCE{1709622489 * SECOND};  // 2024-03-05T07:08:09Z, a Tuesday

TEST(PatternReader, ReadsFields) {
  struct Case {
    std::string_view text, pattern;
    // The instant in UTC, with the text's offset already subtracted: 02:38:09-04:30 is 9489 +
    // 16200 = 25689 seconds into the day, which is 07:08:09.
    int64_t nanos;
    // Seconds east of UTC as the text gave them, negative to the west; 0 when the pattern reads no
    // offset.
    int32_t offset;
  };
  // A missing year is 1970, a missing month or day 1, a missing hour 0. In "-1.5" the fraction is
  // added to the negative seconds: -1 s + 0.5 s = -0.5 s. For 2024-03-05, a Tuesday and day 65 of
  // its year, "%U" is (64 + 7 - 2) / 7 = 9 and "%W" is (64 + 7 - 1) / 7 = 10. The INT64_MIN row
  // has -9223372037 whole seconds, which alone lie before Time's range; only the sum with the
  // fraction fits.
  const Case cases[] = {
      {"2024-03-05 07:08:09 +0000", "%Y-%m-%d %H:%M:%S %z", REFERENCE._nsec, 0},
      {"2024-03-05 08:08:09 +0100", "%Y-%m-%d %H:%M:%S %z", REFERENCE._nsec, 3600},
      {"2024-03-05T02:38:09-04:30", "%FT%T%:z", REFERENCE._nsec, -16200},
      {"2024-03-05T07:08:08+23:59:59", "%FT%T%::z", REFERENCE._nsec - 86400 * SECOND, 86399},
      {"", "", 0, 0},  // 1970-01-01 00:00:00
      {"1999", "%Y", 915148800 * SECOND, 0},
      {"7", "%H", 7 * 3600 * SECOND, 0},
      {"tuesday MARCH 5 2024 7:8:9", "%A %B %d %Y %H:%M:%S", REFERENCE._nsec, 0},
      {"Tue Mar  5 07:08:09 2024", "%c", REFERENCE._nsec, 0},
      {"TUE MAR  5 07:08:09 2024", "%^c", REFERENCE._nsec, 0},
      {"  2024-03-05", "%12F", 1709596800 * SECOND, 0},
      {"002024-03-05", "%012F", 1709596800 * SECOND, 0},
      {"0000000Tue 2024-065", "%010a %Y-%j", 1709596800 * SECOND, 0},
      {"2024-W10-2", "%G-W%V-%u", 1709596800 * SECOND, 0},
      {"2024-W10", "%G-W%V", 1709510400 * SECOND, 0},       // Monday
      {"2020-W53-7", "%G-W%V-%u", 1609632000 * SECOND, 0},  // 2021-01-03
      {"12:00:00 AM", "%r", 0, 0},
      {"12:00:00 pm", "%I:%M:%S %p", 12 * 3600 * SECOND, 0},
      {"1709622489", "%s", REFERENCE._nsec, 0},
      {"-1.5", "%s.%N", -SECOND + 500000000, 0},
      {"  -5", "%4s", -5 * SECOND, 0},
      {"-00000000005", "%012s", -5 * SECOND, 0},
      {"000000000000000000000000000004 1970-01-01", "%30u %F", 0,
       0},  // a Thursday, zeros past 19 digits
      {"09.123", "%S.%3N", 9 * SECOND + 123000000, 0},
      {"09.123456789", "%S.%N", 9 * SECOND + 123456789, 0},
      {"1970 \t\n 01", "%Y %m", 0, 0},
      {"197001", "%Y %m", 0, 0},  // white space matches none too
      {"1970\n01\t02", "%Y%n%m%t%d", 86400 * SECOND, 0},
      {"1970000\t01", "%Y%04t%m", 0, 0},
      {"CET 2024-03-05", "%Z %F", 1709596800 * SECOND, 0},
      {"+03 2024-03-05", "%Z %F", 1709596800 * SECOND, 0},
      {"19%", "%C%%", -2208988800 * SECOND, 0},  // 1900
      {"2024-03-05 +100", "%F %-z", 1709596800 * SECOND - 3600 * SECOND, 3600},
      {"2024-03-05 +000000100", "%F %10z", 1709596800 * SECOND - 3600 * SECOND, 3600},
      {"Tue 09 10 2024-03-05", "%a %U %W %F", 1709596800 * SECOND, 0},
      {"1677-09-21 00:12:43.145224192", "%F %T.%N", INT64_MIN, 0},
      {"2262-04-11 23:47:16.854775807", "%F %T.%N", INT64_MAX, 0},
      {"2262-04-12 00:47:16.854775807 +0100", "%F %T.%N %z", INT64_MAX, 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string{c.text} + " with " + std::string{c.pattern});
    const auto [t, offset, error, position] = read_pattern(c.text, c.pattern);
    EXPECT_EQ(error, Error::None);
    // Position names a byte only beside an error; a successful read fills it with 0.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(t._nsec, c.nanos);
    EXPECT_EQ(offset, c.offset);
  }
}

// POSIX's window: 69..99 are the 1900s, 00..68 the 2000s; "%C" gives the century.
TEST(PatternReader, TwoDigitYears) {
  // 69 is the first year of the window's older half: 1900 + 69 = 1969, whose start is 365 days
  // before 1970.
  EXPECT_EQ(read_pattern("69", "%y").time._nsec, -31536000 * SECOND);
  EXPECT_EQ(read_pattern("68", "%y").time._nsec, 3092601600 * SECOND);  // 2068
  // A number may be shorter than its directive's two digits when the text ends or a non-digit
  // follows.
  EXPECT_EQ(read_pattern("0", "%y").time._nsec, 946684800 * SECOND);    // 2000
  // A century given beside the two digits replaces the window: 18 * 100 + 68 = 1868, where "68"
  // alone is 2068.
  EXPECT_EQ(read_pattern("1868", "%C%y").time._nsec, -3218832000 * SECOND);
}

TEST(PatternReader, RefusesWithReasonAndPosition) {
  struct Case {
    std::string_view text, pattern;
    Error error;
    // Counted from 0 in the text, or in the pattern for the last three rows, whose error is the
    // pattern's own. An instant outside Time built from a date reports 0, since no single field is
    // at fault.
    int64_t position;
  };
  // The first failure in reading order decides the error. In "2024-1x-05" the month reads as 1 and
  // the "x" then fails as a literal at byte 6; in "2024-0x-05" the month reads as 0, which is
  // refused at byte 5 before the "x" is compared. Limits that need the whole date, such as
  // February 29 in 2023, are found after the text is read but still point at the field's first
  // byte.
  const Case cases[] = {
      {"2024-13-01", "%F", Error::Month_Out_Of_Range, 5},
      {"2024-00-01", "%F", Error::Month_Out_Of_Range, 5},
      {"2024-01-32", "%F", Error::Day_Out_Of_Range, 8},
      {"2023-02-29", "%F", Error::Day_Out_Of_Range, 8},
      {"1900-02-29", "%F", Error::Day_Out_Of_Range, 8},
      {"2024-04-31", "%F", Error::Day_Out_Of_Range, 8},
      {"24:00:00", "%T", Error::Hour_Out_Of_Range, 0},
      {"23:60:00", "%T", Error::Minute_Out_Of_Range, 3},
      {"23:59:60", "%T", Error::Second_Out_Of_Range, 6},
      {"23:59:61", "%T", Error::Second_Out_Of_Range, 6},
      {"13 AM", "%I %p", Error::Hour_Out_Of_Range, 0},
      {"0 AM", "%I %p", Error::Hour_Out_Of_Range, 0},
      {"2023-366", "%Y-%j", Error::Day_Of_Year_Out_Of_Range, 5},
      {"2023-000", "%Y-%j", Error::Day_Of_Year_Out_Of_Range, 5},
      {"2021-W53-1", "%G-W%V-%u", Error::Week_Out_Of_Range, 6},
      {"2020-W54-1", "%G-W%V-%u", Error::Week_Out_Of_Range, 6},
      {"2020-W01-8", "%G-W%V-%u", Error::Weekday_Out_Of_Range, 9},
      {"2020-W01-0", "%G-W%V-%u", Error::Weekday_Out_Of_Range, 9},
      {"7", "%w", Error::Weekday_Out_Of_Range, 0},
      {"Mon 2024-03-05", "%a %F", Error::Weekday_Mismatch, 0},
      {"2024-03-05 1", "%F %u", Error::Weekday_Mismatch, 11},
      {"2024-03-05 064", "%F %j", Error::Day_Of_Year_Mismatch, 11},
      {"2024-03-05 W11", "%F W%V", Error::Week_Mismatch, 12},
      {"2024-03-05 11", "%F %U", Error::Week_Mismatch, 11},
      {"Tues 2024", "%a %Y", Error::Expected_Digit, 3},
      {"Foo 2024", "%a %Y", Error::Unknown_Name, 0},
      {"2024-03-05x", "%F", Error::Trailing_Text, 10},
      {"2024-03-05 ", "%F", Error::Trailing_Text, 10},
      {"2024-03", "%F", Error::Missing_Text, 7},
      {"2024-03-", "%F", Error::Missing_Text, 8},
      {"2024/03/05", "%F", Error::Expected_Literal, 4},
      {"2024-1x-05", "%F", Error::Expected_Literal, 6},
      {"2024-0x-05", "%F", Error::Month_Out_Of_Range, 5},
      {"2024-xx-05", "%F", Error::Expected_Digit, 5},
      {"20245-03-05", "%F", Error::Expected_Literal, 4},  // at most four digits
      {"12:00 +2400", "%R %z", Error::Offset_Out_Of_Range, 6},
      {"12:00 +0060", "%R %z", Error::Offset_Out_Of_Range, 6},
      {"12:00 +24:00", "%R %:z", Error::Offset_Out_Of_Range, 6},
      {"12:00 +23:59:60", "%R %::z", Error::Offset_Out_Of_Range, 6},
      {"12:00 0100", "%R %z", Error::Expected_Literal, 6},
      {"12:00 +1:00", "%R %:z", Error::Expected_Digit, 7},
      {"1600", "%Y", Error::Time_Out_Of_Range, 0},
      {"2263", "%Y", Error::Time_Out_Of_Range, 0},
      {"1677-09-21 00:12:43.145224191", "%F %T.%N", Error::Time_Out_Of_Range, 0},
      {"2262-04-11 23:47:16.854775807 -0001", "%F %T.%N %z", Error::Time_Out_Of_Range, 0},
      {"9223372037", "%s", Error::Time_Out_Of_Range, 0},
      {"-99999999999999999999", "%s", Error::Time_Out_Of_Range, 0},
      {"2024", "%Q", Error::Unknown_Conversion, 0},
      {"2024", "%Y%Ed", Error::Invalid_Modifier, 2},
      {"2024", "%Y%", Error::Incomplete_Directive, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string{c.text} + " with " + std::string{c.pattern});
    const auto [t, offset, error, position] = read_pattern(c.text, c.pattern);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(position, c.position);
    // A refusal carries no partly read result: time and offset are zero even where the text gave a
    // full date or a valid offset before the fault.
    EXPECT_EQ(t._nsec, 0);
    EXPECT_EQ(offset, 0);
  }
}

// The compiled reader reads every text as the run-time reader does: the same instant and offset,
// or the same refusal at the same byte; each row also names the reason it must give.
struct Agreeing_Case {
  std::string_view text;
  // The reason both forms must give, None for a text that reads.
  Error error;
};

// The pattern is a template argument because the compiled reader takes its steps from it at
// compile time; P.view() hands the same bytes to the run-time reader.
template <core::layout::detail::Pattern_Text P>
void expect_forms_agree(std::span<const Agreeing_Case> cases) {
  for (const Agreeing_Case& c : cases) {
    SCOPED_TRACE(std::string{c.text} + " with " + std::string{P.view()});
    const auto run_time = read_pattern(c.text, P.view());
    const auto compiled = read_pattern<P>(c.text);
    EXPECT_EQ(run_time.error, c.error);
    // Only the run-time error is held to the row. The compiled result is held to the run-time one,
    // so the rows need no expected position, instant or offset.
    EXPECT_EQ(compiled.error, run_time.error);
    EXPECT_EQ(compiled.position, run_time.position);
    EXPECT_EQ(compiled.time, run_time.time);
    EXPECT_EQ(compiled.utc_offset, run_time.utc_offset);
  }
}

TEST(PatternReader, CompiledFormAgreesWithRunTimeForm) {
  const Agreeing_Case numeric[] = {
      {"2024-03-05 08:08:09 +0100", Error::None},
      {"2024-03-05  08:08:09 \t -2359", Error::None},  // white space matches any run of it
      {"2024-03-0508:08:09+0100", Error::None},        // or none
      {"", Error::Missing_Text},
      {"2024-03-05 08:08:09", Error::Missing_Text},
      {"2024-03-05 08:08:09 +0100 ", Error::Trailing_Text},
      {"2024/03-05 08:08:09 +0100", Error::Expected_Literal},
      {"2024-03-05 08:08:x9 +0100", Error::Expected_Digit},
      {"2024-02-30 08:08:09 +0100", Error::Day_Out_Of_Range},
      {"2024-03-05 24:08:09 +0100", Error::Hour_Out_Of_Range},
      {"2024-03-05 08:08:09 +2400", Error::Offset_Out_Of_Range},
      {"2262-04-12 00:47:17 +0000", Error::Time_Out_Of_Range},
  };
  // The last two directives' space may match nothing, so a text that ends after the seconds fails
  // at "%z" with Missing_Text, not at the space.
  expect_forms_agree<"%Y-%m-%d %H:%M:%S %z">(numeric);

  // Literal runs of several bytes, compared whole, then a byte at a time where they differ.
  const Agreeing_Case weeks[] = {
      {"2024-W10-2", Error::None},
      {"2024-X10-2", Error::Expected_Literal},
      {"2024W10-2", Error::Expected_Literal},
      {"2024-", Error::Missing_Text},
      {"2024-W", Error::Missing_Text},
      {"2021-W53-1", Error::Week_Out_Of_Range},
      {"2024-W10-2x", Error::Trailing_Text},
  };
  // For the run "-W", "2024-X10-2" fails the whole comparison, then matches "-" and stops at byte
  // 5. "2024-" has one byte left for a run of two, so it goes straight to the byte loop and
  // reports the missing byte at 5.
  expect_forms_agree<"%G-W%V-%u">(weeks);

  // Full names are tried before three-letter ones; otherwise "tuesday," would stop after "tue" and
  // fail at the comma. "%Z" passes over "GMT" or "+03" without setting an offset, so both texts
  // keep offset 0. The "Mon" row reads to its end and fails only when the weekday is checked
  // against the date.
  const Agreeing_Case named[] = {
      {"Tue, 05 Mar 2024 07:08:09 GMT", Error::None},
      {"tuesday,5 MARCH 2024 07:08:09 +03", Error::None},
      {"Tue; 05 Mar 2024 07:08:09 GMT", Error::Expected_Literal},
      {"Tue,", Error::Missing_Text},
      {"Tue, 05 Mrz 2024 07:08:09 GMT", Error::Unknown_Name},
      {"Mon, 05 Mar 2024 07:08:09 GMT", Error::Weekday_Mismatch},
      {"Tue, 05 Mar 2024 07:08 GMT", Error::Expected_Literal},
  };
  expect_forms_agree<"%a, %d %b %Y %T %Z">(named);

  // "%N" stops at the first byte that is not a digit, so the offset may follow it directly, and
  // ".1" is scaled to 100000000 nanoseconds. "%:z" requires its colon, which is why "+0530" fails.
  // The last row is one nanosecond before the first instant of Time.
  const Agreeing_Case composites[] = {
      {"2024-03-05T07:08:09.123456789+05:30", Error::None},
      {"2024-03-05T07:08:09.1-00:00", Error::None},
      {"2024-03-05 07:08:09.1+00:00", Error::Expected_Literal},
      {"2024-03-05T07:08:09+00:00", Error::Expected_Literal},
      {"2024-03-05T07:08:09.+00:00", Error::Expected_Digit},
      {"2024-03-05T07:08:09.5+0530", Error::Expected_Literal},
      {"1677-09-21T00:12:43.145224191+00:00", Error::Time_Out_Of_Range},
  };
  expect_forms_agree<"%FT%T.%N%:z">(composites);

  // "%012T" may skip at most 12 - 8 = 4 zeros as padding; without that limit, a padded midnight
  // hour would lose its own digits. The unpadded "07:08:09" loses its one leading zero to the
  // padding, and the hour still reads as 7. "%p" changes only an hour read by "%I" or "%l", so
  // "PM" leaves this one at 7.
  const Agreeing_Case flagged[] = {
      {"      2024|    3|5|000007:08:09|am", Error::None},
      {"2024|3|5|07:08:09|PM", Error::None},
      {"2024|13|5|07:08:09|AM", Error::Month_Out_Of_Range},
      {"2024|3|5|07:08:09|XM", Error::Unknown_Name},
  };
  expect_forms_agree<"%10Y|%_5m|%-d|%012T|%#p">(flagged);

  // 12 AM is 12 % 12 + 0 = 0, midnight. Names and AM/PM ignore case but literal bytes do not, so
  // "At" is refused. Day 366 passes the directive's own limit in both years and is refused for
  // 2023 only once the year is known.
  const Agreeing_Case clock_words[] = {
      {"at 12:00 AM on 2024-065", Error::None},
      {"at12:00AMon2024-366", Error::None},
      {"at 13:00 AM on 2024-065", Error::Hour_Out_Of_Range},
      {"At 12:00 AM on 2024-065", Error::Expected_Literal},
      {"at 12:00 AM in 2024-065", Error::Expected_Literal},
      {"at 12:00 AM on 2023-366", Error::Day_Of_Year_Out_Of_Range},
  };
  expect_forms_agree<"at %I:%M %p on %Y-%j">(clock_words);

  // The empty pattern reads the empty text only, as 1970-01-01 00:00:00.
  const Agreeing_Case empty[] = {{"", Error::None}, {" ", Error::Trailing_Text}};
  // White space left after the pattern ends is not skipped, so even a single space is trailing
  // text.
  expect_forms_agree<"">(empty);

  // 9223372037 passes the limit on the digits, because its negative can still fit with a fraction,
  // and is refused when the instant is formed. A lone "+" is consumed as the sign, so the missing
  // digit is reported at byte 1.
  const Agreeing_Case seconds[] = {
      {"1709622489.5", Error::None},
      {"-1.5", Error::None},
      {"9223372037.0", Error::Time_Out_Of_Range},
      {"+", Error::Missing_Text},
  };
  expect_forms_agree<"%s.%N">(seconds);
}

// What the writer writes for a pattern that fixes the instant reads back to it, whatever the
// flags and widths.
TEST(PatternReader, ReadsBackWhatTheWriterWrites) {
  // Each pattern with the unit its fraction keeps: what it reads back is the instant truncated.
  const struct {
    std::string_view pattern;
    // In nanoseconds: a whole second without "%N", 1000000 for "%3N", 1 for all nine digits. It
    // must match the pattern's fraction, or the truncated instant expected below differs from the
    // one read.
    int64_t unit;
  } patterns[] = {
      {"%Y-%m-%d %H:%M:%S %z", SECOND},
      {"%FT%T.%N%:z", 1},
      {"%c %::z", SECOND},
      {"%^c %::z %N", 1},
      {"%a, %d %b %Y %H:%M:%S %z %Z", SECOND},
      {"%A %B %e %Y %r %::z|%3N", 1000000},
      {"%G-W%V-%u %k:%M:%S.%N %::z", 1},
      {"%Y-%j %l:%M:%S %P %::z %N", 1},
      {"%C%y%m%d%H%M%S%N%::z", 1},
      {"%s.%N %z", 1},
      {"%s %N", 1},
      {"%10Y|%_5m|%-d|%012T|%#p|%_9N|%10z|%010a|%30c|%^#B", 1},
      {"%EY %Om %Od %OH %OM %OS %Ez %EC%Oy %OV %Ou %EZ", SECOND},
      {"%x %X %D %R:%S %w %U %W %h %n%t%% %g %::z %Y", SECOND},
  };
  // Chosen for their edges: both ends of Time, a negative instant with a fraction, and February 29
  // in UTC that is February 28 at its offset. 1104537599999999999 at +12:00 is 2005-01-01 locally,
  // which belongs to ISO year 2004, week 53. The last is in 1800, which a two-digit year alone
  // would read as 2000; the patterns with "%y" or "%x" therefore also carry a century or a full
  // year.
  const struct {
    Time t;
    int32_t offset;
  } instants[] = {{Time{1709622489123456789}, 3600},
                  {Time{INT64_MIN}, 0},
                  {Time{INT64_MAX}, 0},
                  {Time{-1}, -60},
                  {Time{951782400000000001}, -18000},
                  {Time{1104537599999999999}, 43200},
                  {Time{-5364662400000000000}, 59940}};
  for (const auto& [pattern, unit] : patterns) {
    for (const auto& [t, offset] : instants) {
      char text[256];
      // The same zone name serves every offset, since the reader passes over it and takes the
      // offset from "%z" and its variants alone.
      const auto [length, error, at] = write_pattern(text, pattern, t, offset, "CET");
      // ASSERT rather than EXPECT: after a failed write, the length must not be used to form the
      // view below.
      ASSERT_EQ(error, Error::None);
      const std::string_view written{text, static_cast<std::size_t>(length)};
      SCOPED_TRACE(std::string{written} + " with " + std::string{pattern});
      const auto read = read_pattern(written, pattern);
      // Truncation has to go down, not toward zero: Time{-1} written to the second at -00:01 is
      // 23:58:59, which reads back as -1 s.
      const auto kept = core::time::time_truncate(t, core::time::Duration{unit});
      if (!kept.ok) {  // the second that holds the first instant of Time begins before it
        // The millisecond pattern meets this too: .145 lies before the .145224192 at which Time
        // begins.
        EXPECT_EQ(read.error, Error::Time_Out_Of_Range);
        continue;
      }
      EXPECT_EQ(read.error, Error::None);
      EXPECT_EQ(read.position, 0);
      EXPECT_EQ(read.time, kept.time);
      // "%s" fixes the instant without an offset, and "%s %N" writes none, so its reading gives 0
      // whatever offset was passed to the writer.
      if (pattern.find("%s") == std::string_view::npos) {
        EXPECT_EQ(read.utc_offset, offset);
      }
    }
  }
}

}  // namespace
