// core::utf8 — reading and writing UTF-8, one character (rune) at a time.
//
// Text is a byte string that is usually UTF-8. A byte that begins no valid sequence (a stray
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF, a truncated
// sequence) reads as RUNE_ERROR and is one byte long, so every byte string can be walked:
//
//   for (std::string_view rest = text; !rest.empty();) {
//     auto [rune, size] = core::utf8::decode_rune(rest);
//     rest.remove_prefix(size);
//   }
#pragma once

// Every public header leads here before any C++20: an older standard meets one error naming
// the one it needs, and the missing file stops the compiler before a wall of others.
#if __cplusplus < 202002L
#error "core_time needs C++20: compile with -std=c++20 or later"
#include <core_time_needs_cpp20>
#endif

#include <array>
#include <cstdint>
#include <string_view>

namespace core::utf8 {

inline constexpr char32_t RUNE_ERROR = 0xFFFD;
inline constexpr char32_t MAX_RUNE = 0x10FFFF;
inline constexpr int64_t UTF_MAX = 4;  // bytes of the longest encoding

struct Decoded_Rune {
  char32_t rune;
  int64_t size;  // bytes read: 1 to 4, or 0 for an empty string
};

// The first character of `s`: (RUNE_ERROR, 1) when `s` does not begin with a valid sequence,
// (RUNE_ERROR, 0) when it is empty.
[[nodiscard]] Decoded_Rune decode_rune(std::string_view s) noexcept;

// The number of characters in `s`, each invalid byte counting as one.
[[nodiscard]] int64_t rune_count(std::string_view s) noexcept;

// True for U+0000 to U+10FFFF outside the surrogates U+D800 to U+DFFF.
[[nodiscard]] constexpr bool valid_rune(char32_t r) noexcept {
  return r <= MAX_RUNE && (r < 0xD800 || r > 0xDFFF);
}

struct Encoded_Rune {
  std::array<char, UTF_MAX> bytes;
  int64_t size;

  [[nodiscard]] std::string_view view() const noexcept {
    return {bytes.data(), static_cast<size_t>(size)};
  }
};

// The UTF-8 form of `r`; an invalid rune is encoded as RUNE_ERROR.
[[nodiscard]] Encoded_Rune encode_rune(char32_t r) noexcept;

}  // namespace core::utf8
