/*
 * Converts between UTF-8 bytes and runes. Decoding takes the length and top bits from the lead
 * byte, folds in six bits per continuation byte, and only then rejects overlong and out-of-range
 * values; counting is built on it. A failure on non-empty input consumes one byte, so a walk
 * always advances.
 */
#include "core/unicode/utf8/utf8.hpp"

namespace core::utf8 {
namespace {

constexpr Decoded_Rune INVALID{RUNE_ERROR, 1};

constexpr bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

Decoded_Rune decode_rune(std::string_view s) noexcept {
  if (s.empty()) return {RUNE_ERROR, 0};
  const auto byte = [&](int64_t i) {
    return static_cast<unsigned char>(s[static_cast<size_t>(i)]);
  };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};

  int64_t size;
  char32_t rune;
  char32_t smallest;  // below it the form is overlong
  if ((b0 & 0xE0) == 0xC0) {
    size = 2, rune = b0 & 0x1F, smallest = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    size = 3, rune = b0 & 0x0F, smallest = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    size = 4, rune = b0 & 0x07, smallest = 0x10000;
  } else {
    return INVALID;
  }
  if (std::ssize(s) < size) return INVALID;
  for (int64_t i = 1; i < size; ++i) {
    if (!is_continuation(byte(i))) return INVALID;
    // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
    rune = rune << 6 | (byte(i) & 0x3F);
  }
  if (rune < smallest || !valid_rune(rune)) return INVALID;
  return {rune, size};
}

int64_t rune_count(std::string_view s) noexcept {
  int64_t count = 0;
  while (!s.empty()) {
    // ASCII skips the decoder; either way the size is at least 1, so the loop ends.
    const int64_t size = static_cast<unsigned char>(s[0]) < 0x80 ? 1 : decode_rune(s).size;
    s.remove_prefix(static_cast<size_t>(size));
    ++count;
  }
  return count;
}

Encoded_Rune encode_rune(char32_t r) noexcept {
  // Replaced first, so surrogates and values above MAX_RUNE take the three-byte branch and become
  // EF BF BD.
  if (!valid_rune(r)) r = RUNE_ERROR;
  const auto tail = [r](int shift) { return static_cast<char>(0x80 | ((r >> shift) & 0x3F)); };
  if (r < 0x80) return {{static_cast<char>(r)}, 1};
  if (r < 0x800) return {{static_cast<char>(0xC0 | (r >> 6)), tail(0)}, 2};
  if (r < 0x10000) return {{static_cast<char>(0xE0 | (r >> 12)), tail(6), tail(0)}, 3};
  return {{static_cast<char>(0xF0 | (r >> 18)), tail(12), tail(6), tail(0)}, 4};
}

}  // namespace core::utf8
