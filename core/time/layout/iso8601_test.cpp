/*
 * Checks `parse_iso8601` and `time_to_iso8601` over calendar, week and ordinal dates. Accepted
 * texts and expected outputs come from the included case lists, while refusals are spelled out in
 * a table here. Each written text is read back and must return the same instant and offset. The
 * lists are included inside the unnamed namespace, so their names stay local to this test
 * program's source and do not clash with the HTTP tests, which include the same write cases.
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
using layout::Iso_Date_Form;

#include "core/time/layout/iso8601_cases.inc"

#include "core/time/layout/write_cases.inc"

// `utc_offset` in these cases is in seconds, the reader's unit, and is compared directly. The
// write cases below hold minutes instead.
TEST(Iso8601, ReadsEveryDateFormWithAndWithoutATime) {
  for (const Iso_Case& c : ISO_CASES) {
    SCOPED_TRACE(c.text);
    const layout::Read_Result r = layout::parse_iso8601(c.text);
    EXPECT_EQ(r.error, Error::None);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.time, Time{c.expected});
    EXPECT_EQ(r.utc_offset, c.utc_offset);
  }
}

TEST(Iso8601, WritesEachDateFormAndReadsItBack) {
  for (const Write_Case& c : WRITE_CASES) {
    // One instant and offset give three texts that differ in the date part alone. The week form
    // may even show another year than the calendar form, because the ISO week-numbering year can
    // differ near 1 January.
    const std::pair<Iso_Date_Form, std::string_view> forms[] = {
        {Iso_Date_Form::Calendar, c.iso_calendar},
        {Iso_Date_Form::Week, c.iso_week},
        {Iso_Date_Form::Ordinal, c.iso_ordinal},
    };
    for (const auto& [form, expected] : forms) {
      SCOPED_TRACE(expected);
      // The 35 bytes are the longest sum of parts: 10 for the date, 1 for "T", 8 for the clock, 10
      // for the point and nine digits, and 6 for the offset.
      std::array<char, layout::ISO8601_MAX_LENGTH> text{};
      const layout::Write_Result w =
          layout::time_to_iso8601(text, Time{c.nanos}, c.utc_offset, form);
      EXPECT_EQ(w.error, Error::None);
      // Has to hold before the view below is made, since that view is cut to the expected size. A
      // longer text that merely began with the expected one would otherwise compare equal.
      ASSERT_EQ(w.length, static_cast<int64_t>(expected.size()));
      const std::string_view written{text.data(), expected.size()};
      EXPECT_EQ(written, expected);
      const layout::Read_Result r = layout::parse_iso8601(written);
      EXPECT_EQ(r.error, Error::None);
      // Equal to the nanosecond, unlike an HTTP date, because the writer drops only the zeros that
      // end the fraction.
      EXPECT_EQ(r.time, Time{c.nanos});
      // The writer takes minutes and the reader returns seconds, so an offset of 60 comes back as
      // 3600.
      EXPECT_EQ(r.utc_offset, c.utc_offset * 60);
    }
  }
}

TEST(Iso8601, WritesNothingIntoAShortBufferAndRefusesAnOffsetBeyondADay) {
  std::array<char, layout::ISO8601_MAX_LENGTH> text{};
  text.fill('x');
  // The ordinal text needs 8 + 1 + 8 + 1 = 18 bytes, one more than the span. The writer builds the
  // text in its own array and copies it only if all of it fits, so not even a prefix appears.
  const layout::Write_Result w =
      layout::time_to_iso8601(std::span<char>(text.data(), 17), Time{0}, 0, Iso_Date_Form::Ordinal);
  EXPECT_EQ(w.length, 18);  // "1970-001T00:00:00Z"
  EXPECT_EQ(w.error, Error::None);
  EXPECT_EQ(std::string_view(text.data(), text.size()), std::string(text.size(), 'x'));
  // The first values past the limit of 1439 minutes, 23:59, on either side. They are refused
  // before any text is built, so the length is 0 and not a size to retry with.
  for (const int64_t offset : {-1440, 1440}) {
    const layout::Write_Result refused =
        layout::time_to_iso8601(text, Time{0}, offset, Iso_Date_Form::Week);
    EXPECT_EQ(refused.length, 0);
    EXPECT_EQ(refused.error, Error::Offset_Out_Of_Range);
  }
}

struct Iso_Error_Case {
  std::string_view text;
  Error error;
  int64_t position;
};

// The byte after the year fixes the format for the rest of the text. In "1985-04-12T2320" the "-"
// at 4 selects extended, so the digit at 13, where ":" is due, is Mixed_Format. A zone out of
// range is reported at its sign, even when the minutes are at fault. Second 60 is refused here
// also at 23:59, where the HTTP reader accepts it.
TEST(Iso8601, RefusesMixedFormatsAndWhatTheCalendarLacks) {
  constexpr Iso_Error_Case cases[] = {
      {"1985-04-12T24:00", Error::Hour_Out_Of_Range, 11},
      {"1985-04-12T24:00:00", Error::Hour_Out_Of_Range, 11},
      {"1985-04-12T23:59:60", Error::Second_Out_Of_Range, 17},
      {"1985-04-12T23:60", Error::Minute_Out_Of_Range, 14},
      {"1985-13-12", Error::Month_Out_Of_Range, 5},
      {"1985-00-12", Error::Month_Out_Of_Range, 5},
      {"1985-02-29", Error::Day_Out_Of_Range, 8},
      {"1985-W53-1", Error::Week_Out_Of_Range, 6},  // 1985 has 52 weeks
      {"1985-W00-1", Error::Week_Out_Of_Range, 6},
      {"1985-W15-8", Error::Weekday_Out_Of_Range, 9},
      {"1985W150", Error::Weekday_Out_Of_Range, 7},
      {"1985-366", Error::Day_Of_Year_Out_Of_Range, 5},
      {"1985000", Error::Day_Of_Year_Out_Of_Range, 4},
      {"1985-04-12T2320", Error::Mixed_Format, 13},
      {"19850412T23:20", Error::Mixed_Format, 11},
      {"1985-04-12T23:20+0100", Error::Mixed_Format, 19},
      {"19850412T2320+01:00", Error::Mixed_Format, 16},
      {"1985-04-12T23:20:50+01:0", Error::Missing_Text, 24},
      {"1985-04-12T23:20:50+24:00", Error::Zone_Out_Of_Range, 19},
      {"1985-04-12T23:20:50+01:60", Error::Zone_Out_Of_Range, 19},
      {"1985-04-12T23:20:50.", Error::Missing_Text, 20},
      {"1985-04-12T23:20:50.x", Error::Expected_Digit, 20},
      {"1985-04-12T23:20:50.1234567891", Error::Trailing_Text, 29},  // a tenth digit
      {"1985-04-12T23:20:50z", Error::Trailing_Text, 19},
      {"1985-04-12t23:20:50", Error::Trailing_Text, 10},
      {"1985-04-12T", Error::Missing_Text, 11},
      {"1985-04-12+01:00", Error::Trailing_Text, 10},  // an offset needs a time
      {"1985-04", Error::Missing_Text, 7},
      {"1985", Error::Missing_Text, 4},
      {"85-04-12", Error::Expected_Digit, 2},
      {"1985-4-12", Error::Expected_Digit, 6},
      {"1985-0412", Error::Expected_Literal, 7},
      {"1985-W155", Error::Expected_Literal, 8},
      {"1000-01-01", Error::Time_Out_Of_Range, 0},
      {"2262-04-12T00:00Z", Error::Time_Out_Of_Range, 0},
      {"", Error::Missing_Text, 0},
  };
  for (const Iso_Error_Case& c : cases) {
    SCOPED_TRACE(c.text);
    const layout::Read_Result r = layout::parse_iso8601(c.text);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.position, c.position);
    // The instant and the offset are both zero on failure, whatever had been read by then, so a
    // caller sees no partial result.
    EXPECT_EQ(r.time, Time{});
    EXPECT_EQ(r.utc_offset, 0);
  }
}

}  // namespace
