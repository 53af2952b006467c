// Quoted strings and characters under "%q".
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/fmt/args_testing.hpp"
#include "core/fmt/fmt.hpp"
#include "core/io/stream_testing.hpp"

namespace core::fmt {
namespace {

using io::test_support::Recording_Stream;
using test_support::Args;
using test_support::format_text;

// `quoted` is the whole output, with the enclosing quotes.
struct Quote_Case {
  std::string_view text;
  std::string_view quoted;
};

TEST(QuotedString, EscapesWhatWouldBeAmbiguous) {
  // The row with the zero byte gives its length, since a view made from the bare literal would end
  // at that byte. Complete multi-byte characters pass unchanged, whereas \xC2 before a blank is a
  // cut-off sequence and is escaped as a single byte.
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
    EXPECT_EQ(format_text("%q", Args{c.text}), c.quoted);
  }
}

TEST(QuotedString, WritesPlainRunsWhole) {
  Recording_Stream out;
  wprintf(out.stream(), "%q", Args{"abc\ndef"}.list());
  // The writes are the opening quote, "abc", the two-character escape, "def" and the closing
  // quote.
  EXPECT_EQ(out.writes, (std::vector<int64_t>{1, 3, 2, 3, 1}));
}

TEST(QuotedString, CountsWhatWasAccepted) {
  Recording_Stream out;
  out.accept_per_write = 1;
  // A short write does not stop the later ones: the stream takes the quote, 'a', the backslash,
  // 'c' and the quote.
  EXPECT_EQ(wprintf(out.stream(), "%q", Args{"ab\ncd"}.list()), 5);  // five writes, a byte each
  EXPECT_EQ(out.text, "\"a\\c\"");
}

struct Rune_Quote_Case {
  char32_t rune;
  std::string_view quoted;
};

TEST(QuotedRune, EscapesLikeStringsWithTheSingleQuote) {
  const Rune_Quote_Case cases[] = {
      {U'a', "'a'"},        {U'\'', R"('\'')"},      {U'"', R"('"')"},
      {U'\n', R"('\n')"},   {0, R"('\x00')"},        {0x7F, R"('\x7f')"},
      {0xB5, "'\xC2\xB5'"}, {0xD800, R"('\ud800')"}, {0x110000, R"('\U00110000')"},
  };
  for (const Rune_Quote_Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.rune));
    EXPECT_EQ(format_text("%q", Args{c.rune}), c.quoted);
  }
}

}  // namespace
}  // namespace core::fmt
