/*
 * Checks that span texts and spans convert into each other correctly. The first two tests run over
 * shared table rows: one reads a text, writes the span and reads it again; the other writes a span
 * and compares what reads back. The rest set out limits and malformed input by hand. Writing goes
 * through one helper, except in the short-buffer test, which calls write_span itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/time/civil/civil.hpp"
#include "core/time/civil/temporal_tables.hpp"

namespace core::civil {
namespace {

constexpr int64_t INT64_MAX_ = std::numeric_limits<int64_t>::max();
constexpr int64_t INT64_MIN_ = std::numeric_limits<int64_t>::min();

struct Written {
  std::string text;
  Error error;
};

Written written(const Span& span) {
  char buffer[MAX_SPAN_TEXT];
  const Write_Result result = write_span(span, buffer);
  if (result.error != Error::None) return {"", result.error};
  // write_span reports the length of the whole text even when the buffer is shorter, so this read
  // stays inside the buffer only while MAX_SPAN_TEXT covers the longest text.
  return {std::string(buffer, static_cast<std::size_t>(result.length)), Error::None};
}

TEST(ParseSpan, TemporalReadsAndWritesTheseTexts) {
  for (const testing::Parse_Row& row : testing::PARSE_ROWS) {
    SCOPED_TRACE(row.text);
    const Span_Result read = parse_span(row.text);
    if (!row.ok) {
      EXPECT_EQ(read, (Span_Result{{}, Error::Invalid_Text}));
      continue;
    }
    ASSERT_EQ(read, (Span_Result{row.span, Error::None}));
    const Written text = written(read.span);
    EXPECT_EQ(text.error, Error::None);
    EXPECT_EQ(text.text, row.written);
    EXPECT_EQ(parse_span(text.text), read);  // what was read writes back and reads the same
  }
}

TEST(WriteSpan, SubSecondFieldsJoinTheSecondsAsTemporalWritesThem) {
  for (const testing::Write_Row& row : testing::WRITE_ROWS) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(written(row.span).text, row.text);
    // It reads back as the same amount: each sub-second field carried into the next.
    const Span_Result read = parse_span(row.text);
    ASSERT_EQ(read.error, Error::None);
    // Carries run from nanoseconds up, because each can push the next field past 999: 999 ms, 999
    // us and 1000 ns become 1 s. Division truncates toward zero, so a negative span carries the
    // same way. Seconds are not carried into minutes.
    Span carried = row.span;
    carried.microseconds += carried.nanoseconds / 1000;
    carried.nanoseconds %= 1000;
    carried.milliseconds += carried.microseconds / 1000;
    carried.microseconds %= 1000;
    carried.seconds += carried.milliseconds / 1000;
    carried.milliseconds %= 1000;
    EXPECT_EQ(read.span, carried);
  }
}

TEST(WriteSpan, FieldsAtTheirLimits) {
  const Span largest{INT64_MAX_, INT64_MAX_, INT64_MAX_, INT64_MAX_, INT64_MAX_,
                     INT64_MAX_, INT64_MAX_, 0,          0,          0};
  // Negating the largest value gives -(2^63 - 1), which still fits; the sign is written once, in
  // front of the magnitudes.
  const Written text = written(negated(largest));
  EXPECT_EQ(text.text,
            "-P9223372036854775807Y9223372036854775807M9223372036854775807W9223372036854775807D"
            "T9223372036854775807H9223372036854775807M9223372036854775807S");
  EXPECT_EQ(parse_span(text.text), (Span_Result{negated(largest), Error::None}));
  // The whole seconds reach 2^63 - 1 with the sub-seconds carried, and go no further.
  EXPECT_EQ(
      written(
          {.seconds = INT64_MAX_ - 1, .milliseconds = 999, .microseconds = 999, .nanoseconds = 999})
          .text,
      "PT9223372036854775806.999999999S");
  // The 1000 ms carry one more second, making 2^63.
  EXPECT_EQ(written({.seconds = INT64_MAX_, .milliseconds = 1000}).error,
            Error::Field_Out_Of_Range);
  // In nanoseconds this total is far beyond 64 bits, yet its seconds fit: 9223372036854775.807 +
  // 9223372036854.775807.
  EXPECT_EQ(written({.milliseconds = INT64_MAX_, .microseconds = INT64_MAX_}).text,
            "PT9232595408891630.582807S");
  // One leading sign covers the whole text, so fields of opposite signs cannot be written.
  EXPECT_EQ(written({.days = 1, .hours = -1}).error, Error::Mixed_Signs);
  EXPECT_EQ(written({.days = INT64_MIN_}).error, Error::Field_Out_Of_Range);
}

TEST(WriteSpan, AShortBufferGetsNothingPastItsEnd) {
  // Only the first four bytes are handed over; the x's after them reveal a write past that end.
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  const Write_Result result =
      write_span({.years = 1, .months = 2, .weeks = 3, .days = 4}, std::span<char>(buffer, 4));
  // The whole text, P1Y2M3W4D, has nine characters: the length counts what is needed, and a short
  // buffer is not an error.
  EXPECT_EQ(result, (Write_Result{9, Error::None}));
  EXPECT_EQ(std::string_view(buffer, 8), "P1Y2xxxx");
  // Only the length is asked for.
  EXPECT_EQ(write_span({.days = -1}, std::span<char>{}), (Write_Result{4, Error::None}));
}

TEST(ParseSpan, NumbersBeyond64BitsAndMalformedFractions) {
  struct Case {
    std::string_view text;
    Span_Result expected;
  };
  // A fraction of an hour spreads over the smaller fields: 0.123456789 h is 444.4444404 s, so 7
  // min 24 s, then 444 ms, 440 us and 400 ns.
  const Case cases[] = {
      {"P9223372036854775807D", {{.days = INT64_MAX_}, Error::None}},
      {"-P9223372036854775807D", {{.days = -INT64_MAX_}, Error::None}},
      {"P9223372036854775808D", {{}, Error::Field_Out_Of_Range}},   // 2^63
      {"-P9223372036854775808D", {{}, Error::Field_Out_Of_Range}},  // INT64_MIN has no negation
      {"PT99999999999999999999999H", {{}, Error::Field_Out_Of_Range}},
      {"P99999999999999999999999X", {{}, Error::Invalid_Text}},  // the syntax first
      {"PT0.123456789H",
       {{.minutes = 7, .seconds = 24, .milliseconds = 444, .microseconds = 440, .nanoseconds = 400},
        Error::None}},
      {"PT1.1234567890S", {{}, Error::Invalid_Text}},  // ten fraction digits
      {"PT1.5S1M", {{}, Error::Invalid_Text}},
      {"PT1.5", {{}, Error::Invalid_Text}},
      {"", {{}, Error::Invalid_Text}},
      {"-", {{}, Error::Invalid_Text}},
      {std::string_view("P1DT1H\0", 7), {{}, Error::Invalid_Text}},
      {"P1DT1H1S1", {{}, Error::Invalid_Text}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_span(c.text), c.expected);
  }
}

}  // namespace
}  // namespace core::civil
