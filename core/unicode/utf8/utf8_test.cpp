/*
 * Tests decoding, counting and encoding of UTF-8. A table pairs byte strings with the rune and
 * size to expect, and the malformed ones must each give RUNE_ERROR with size 1. The encoder is
 * checked by decoding its output again.
 */
#include "core/unicode/utf8/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace core::utf8 {
namespace {

struct Decode_Case {
  std::string_view text;
  char32_t rune;
  int64_t size;
};

TEST(DecodeRune, ReadsValidSequencesAndRejectsTheRestByteByByte) {
  const Decode_Case cases[] = {
      {"", RUNE_ERROR, 0},
      {"A", U'A', 1},
      {std::string_view("\0x", 2), 0, 1},
      {"\xC2\xB5s", 0xB5, 2},             // µ
      {"\xE2\x82\xAC", 0x20AC, 3},        // €
      {"\xF0\x9F\x98\x80", 0x1F600, 4},   // emoji
      {"\xF4\x8F\xBF\xBF", MAX_RUNE, 4},  // the last rune
      {"\xEF\xBF\xBD", RUNE_ERROR, 3},    // a real U+FFFD is three bytes
      {"\x80", RUNE_ERROR, 1},            // stray continuation
      {"\xC2", RUNE_ERROR, 1},            // truncated
      {"\xE2\x82", RUNE_ERROR, 1},        // truncated
      {"\xC2"
       "A",
       RUNE_ERROR, 1},                      // missing continuation
      {"\xC0\x80", RUNE_ERROR, 1},          // overlong NUL
      {"\xE0\x80\xAF", RUNE_ERROR, 1},      // overlong "/"
      {"\xF0\x80\x80\xAF", RUNE_ERROR, 1},  // overlong "/"
      {"\xED\xA0\x80", RUNE_ERROR, 1},      // surrogate U+D800
      {"\xF4\x90\x80\x80", RUNE_ERROR, 1},  // U+110000
      {"\xF8\x88\x80\x80\x80", RUNE_ERROR, 1},
      {"\xFF", RUNE_ERROR, 1},
  };
  for (const Decode_Case& c : cases) {
    // Copied into a std::string so that the trace prints the bytes of the case, including an
    // embedded zero.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const auto [rune, size] = decode_rune(c.text);
    EXPECT_EQ(rune, c.rune);
    EXPECT_EQ(size, c.size);
  }
}

TEST(RuneCount, CountsEveryInvalidByteAsOneCharacter) {
  EXPECT_EQ(rune_count(""), 0);
  EXPECT_EQ(rune_count("hello"), 5);
  EXPECT_EQ(rune_count("1.5\xC2\xB5s"), 5);
  EXPECT_EQ(rune_count("\xE2\x82\xAC\xF0\x9F\x98\x80"), 2);
  // A truncated sequence is not one unit: each of its two bytes fails by itself.
  EXPECT_EQ(rune_count("\xE2\x82"), 2);
  EXPECT_EQ(rune_count("a\xFF\x80z"), 4);
}

TEST(EncodeRune, RoundTripsEveryValidRuneAndReplacesInvalidOnes) {
  // Runs through the surrogates and one past MAX_RUNE. Those come back as RUNE_ERROR with size 3,
  // since the encoder wrote a real U+FFFD, so the sizes still agree.
  for (char32_t r = 0; r <= MAX_RUNE + 1; ++r) {
    const Encoded_Rune encoded = encode_rune(r);
    const auto [decoded, size] = decode_rune(encoded.view());
    ASSERT_EQ(size, encoded.size) << static_cast<uint32_t>(r);
    ASSERT_EQ(decoded, valid_rune(r) ? r : RUNE_ERROR) << static_cast<uint32_t>(r);
  }
  EXPECT_EQ(encode_rune(0xFFFFFFFF).view(), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace core::utf8
