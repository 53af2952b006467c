#include "core/io/io.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/io/stream_testing.hpp"

namespace core::io {
namespace {

using test_support::Recording_Stream;

TEST(Write, CallsTheProcedureOnceAndAddsToTheCounter) {
  Recording_Stream out;
  int64_t counter = 10;
  const Stream_Result r = write_string(out.stream(), "hello", &counter);
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.error, Stream_Error::None);
  EXPECT_EQ(counter, 15);
  EXPECT_EQ(out.writes, std::vector<int64_t>{5});

  out.accept_per_write = 2;
  out.write_error = Stream_Error::Short_Write;
  const Stream_Result partial = write_string(out.stream(), "abc", &counter);
  EXPECT_EQ(partial.n, 2);
  EXPECT_EQ(partial.error, Stream_Error::Short_Write);
  EXPECT_EQ(counter, 17);
  EXPECT_EQ(out.text, "helloab");
}

TEST(Write, AStreamWithoutProcedureAcceptsNothing) {
  int64_t counter = 0;
  EXPECT_EQ(write_string(Stream{}, "x", &counter).error, Stream_Error::Unsupported);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(flush(Stream{}), Stream_Error::None);
  EXPECT_EQ(query(Stream{}), Stream_Mode_Set{});
  EXPECT_FALSE(to_writer(Stream{}).ok);
}

TEST(Write, BytesAndRunes) {
  Recording_Stream out;
  int64_t counter = 0;
  write_byte(out.stream(), 'x', &counter);
  write_rune(out.stream(), U'A', &counter);
  write_rune(out.stream(), U'\u00B5', &counter);
  write_rune(out.stream(), U'\U0001F600', &counter);
  write_rune(out.stream(), 0xD800, &counter);  // a surrogate is no character
  EXPECT_EQ(out.text, "xA\xC2\xB5\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(counter, 1 + 1 + 2 + 4 + 3);
  EXPECT_EQ(out.writes.size(), 5u);
}

TEST(Query, ReportsTheModeSetAndWhetherTheStreamWrites) {
  Recording_Stream out;
  const Stream_Mode_Set modes = query(out.stream());
  EXPECT_TRUE(modes.contains(Stream_Mode::Write));
  EXPECT_TRUE(modes.contains(Stream_Mode::Flush));
  EXPECT_FALSE(modes.contains(Stream_Mode::Read));
  const auto [writer, ok] = to_writer(out.stream());
  EXPECT_TRUE(ok);
  EXPECT_EQ(writer.data, &out);
  EXPECT_EQ(flush(out.stream()), Stream_Error::None);
  EXPECT_EQ(out.flushes, 1);
}

struct Integer_Case {
  int64_t value;
  int base;
  std::string_view as_signed;
  std::string_view as_unsigned;
};

TEST(WriteInteger, WritesDigitsOfTheBaseWithoutPadding) {
  const Integer_Case cases[] = {
      {0, 10, "0", "0"},
      {-5, 10, "-5", "18446744073709551611"},
      {INT64_MIN, 10, "-9223372036854775808", "9223372036854775808"},
      {255, 16, "ff", "ff"},
      {-255, 16, "-ff", "ffffffffffffff01"},
      {35, 32, "13", "13"},
      {31, 32, "v", "v"},
      {5, 2, "101", "101"},
      {5, 36, "", ""},  // no such base here
      {5, 1, "", ""},
  };
  for (const Integer_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " base " << c.base);
    Recording_Stream out;
    int64_t counter = 0;
    write_i64(out.stream(), c.value, c.base, &counter);
    EXPECT_EQ(out.text, c.as_signed);
    EXPECT_EQ(counter, std::ssize(c.as_signed));
    out.text.clear();
    write_u64(out.stream(), static_cast<uint64_t>(c.value), c.base);
    EXPECT_EQ(out.text, c.as_unsigned);
  }
  Recording_Stream out;
  write_int(out.stream(), -2147483647 - 1);
  EXPECT_EQ(out.text, "-2147483648");
}

struct Quote_Case {
  std::string_view text;
  std::string_view quoted;
};

TEST(WriteQuotedString, EscapesWhatWouldBeAmbiguous) {
  const Quote_Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"it's", R"("it's")"},
      {"back\\slash", R"("back\\slash")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\0\x1F\x7F", 3), R"("\x00\x1f\x7f")"},
      {"\xC2\xB5s \xE2\x82\xAC", "\"\xC2\xB5s \xE2\x82\xAC\""},
      {"bad \xFF\xC2 end", R"("bad \xff\xc2 end")"},
  };
  for (const Quote_Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    Recording_Stream out;
    int64_t counter = 0;
    const Stream_Result r = write_quoted_string(out.stream(), c.text, '"', &counter);
    EXPECT_EQ(out.text, c.quoted);
    EXPECT_EQ(r.n, std::ssize(c.quoted));
    EXPECT_EQ(counter, r.n);
  }
}

TEST(WriteQuotedString, WritesPlainRunsWhole) {
  Recording_Stream out;
  write_quoted_string(out.stream(), "abc\ndef");
  EXPECT_EQ(out.writes, (std::vector<int64_t>{1, 3, 2, 3, 1}));
}

TEST(WriteQuotedString, CountsWhatWasAcceptedAndKeepsTheFirstError) {
  Recording_Stream out;
  out.accept_per_write = 1;
  out.write_error = Stream_Error::Unknown;
  const Stream_Result r = write_quoted_string(out.stream(), "ab\ncd");
  EXPECT_EQ(r.error, Stream_Error::Unknown);
  EXPECT_EQ(r.n, 5);  // each of the five writes took one byte
  EXPECT_EQ(out.text, "\"a\\c\"");
}

struct Rune_Quote_Case {
  char32_t rune;
  std::string_view quoted;
};

TEST(WriteQuotedRune, EscapesLikeStringsWithTheSingleQuote) {
  const Rune_Quote_Case cases[] = {
      {U'a', "'a'"},        {U'\'', R"('\'')"},      {U'"', R"('"')"},
      {U'\n', R"('\n')"},   {0, R"('\x00')"},        {0x7F, R"('\x7f')"},
      {0xB5, "'\xC2\xB5'"}, {0xD800, R"('\ud800')"}, {0x110000, R"('\U00110000')"},
  };
  for (const Rune_Quote_Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.rune));
    Recording_Stream out;
    int64_t counter = 0;
    write_quoted_rune(out.stream(), c.rune, &counter);
    EXPECT_EQ(out.text, c.quoted);
    EXPECT_EQ(counter, std::ssize(c.quoted));
  }
}

}  // namespace
}  // namespace core::io
