// core::strconv — integers and floats as text, written into a buffer the caller owns.
//
// Nothing here allocates. `write_decimal` is the formatter's decimal writer: every integer it
// writes in decimal goes through it (core::time's writers read their digit pairs from tables of
// their own). `append_bits` builds an integer in any base from the right end of its buffer, so
// the digits are written once and never moved; `append_float` writes a float from the buffer's
// start. Both return a view of the text inside the buffer, or an empty view when the text would
// not fit.
//
//   std::array<char, core::strconv::DECIMAL_MAX> digits;
//   char* first = core::strconv::write_decimal(digits.data() + digits.size(), 1900);
//   // [first, end) == "1900"
//
//   std::array<char, core::strconv::APPEND_BITS_MAX> buf;
//   auto text = core::strconv::append_bits(buf, static_cast<uint64_t>(-255), 16, true, 64,
//                                          core::strconv::DIGITS, {.prefix = true});
//   // text == "-0xff"
//
//   std::array<char, 64> fbuf;
//   auto real = core::strconv::append_float(fbuf, 1.125, 'f', 2);  // "+1.12": ties go to even
#pragma once

// Every public header leads here before any C++20: an older standard meets one error naming
// the one it needs, and the missing file stops the compiler before a wall of others.
#if __cplusplus < 202002L
#error "core_time needs C++20: compile with -std=c++20 or later"
#include <core_time_needs_cpp20>
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace core::strconv {

// Digit d of a base is the character at index d.
inline constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";

// The longest text append_bits writes: 64 binary digits, a two-letter prefix and a sign.
inline constexpr int64_t APPEND_BITS_MAX = 67;

// The most digits write_decimal writes: those of UINT64_MAX.
inline constexpr int64_t DECIMAL_MAX = 20;

// The number of decimal digits of `value`; 1 for zero.
[[nodiscard]] constexpr int64_t decimal_length(uint64_t value) noexcept;

// Writes the decimal digits of `value` leftwards so that the last one is just before `end`, and
// returns the first; "0" for zero. The decimal_length(value) bytes before `end` must be writable.
constexpr char* write_decimal(char* end, uint64_t value) noexcept;

struct Int_Flags {
  bool prefix = false;  // "0b", "0o", "0z" or "0x" before bases 2, 8, 12 and 16
  bool plus = false;    // "+" before a value that is not negative
};

struct Sign_Magnitude {
  uint64_t magnitude;
  bool negative;
};

// The bit pattern `value` read as an integer of `bit_size` bits (8, 16, 32; anything else is
// 64), signed or not, split into its magnitude and sign. The magnitude of the most negative
// value is exact: (0x80, signed, 8) gives {128, true}.
[[nodiscard]] constexpr Sign_Magnitude sign_and_magnitude(uint64_t value, bool is_signed,
                                                          int bit_size) noexcept {
  const int unused_bits = (bit_size == 8 || bit_size == 16 || bit_size == 32) ? 64 - bit_size : 0;
  if (!is_signed) return {value & (~uint64_t{0} >> unused_bits), false};
  const int64_t v = static_cast<int64_t>(value << unused_bits) >> unused_bits;
  return v < 0 ? Sign_Magnitude{0 - static_cast<uint64_t>(v), true}
               : Sign_Magnitude{static_cast<uint64_t>(v), false};
}

// Writes `value` (read as sign_and_magnitude does) in `base` at the right end of `buffer`:
// the digits, most significant first with no leading zeros ("0" for zero), taken from `digits`
// (base 10 always writes "0" to "9", through write_decimal);
// the prefix of flags.prefix (always lower-case; other bases get none); then "-" before a
// negative value, or "+" before any other when flags.plus is set. The sign stands before the
// prefix: "-0xff". Returns the text, which ends at the end of `buffer`. Empty when `base` is
// outside 2..32, `digits` is shorter than `base`, or `buffer` is shorter than APPEND_BITS_MAX.
[[nodiscard]] constexpr std::string_view append_bits(std::span<char> buffer, uint64_t value,
                                                     int base, bool is_signed, int bit_size,
                                                     std::string_view digits,
                                                     Int_Flags flags = {}) noexcept;

// Writes `value` from the start of `buffer`, always beginning with its sign ("+" or "-"):
// format 'f' is fixed notation with `precision` decimals, 'e' scientific notation with
// `precision` decimals, 'g' the shorter of the two with `precision` significant digits; a
// negative precision asks for the fewest digits that read back as the same value. The decimal
// text is the exact value of `value` rounded to the digits asked for, a tie going to the even
// digit (1.125 to two decimals is "+1.12"). Infinities are "+Inf" and "-Inf", and NaN is "NaN".
// With a `bit_size` of 32 the value is first rounded to a float, and the fewest digits are
// those that read back as that float. Empty when the text does not fit in `buffer` or `format`
// is none of the three.
[[nodiscard]] std::string_view append_float(std::span<char> buffer, double value, char format,
                                            int precision, int bit_size = 64) noexcept;

// ---------------------------------------------------------------------------------------------
// Inline implementation: the formatter renders every integer through these.
// ---------------------------------------------------------------------------------------------

namespace detail {

// The pair of decimal digits of n < 100 starts at index 2n.
inline constexpr std::string_view DIGIT_PAIRS =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^k at index k, for k up to 19, the most UINT64_MAX holds.
inline constexpr std::array<uint64_t, 20> POWERS_OF_TEN = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// Writes the pair of DIGIT_PAIRS at index `pair` to `to`.
constexpr void copy_pair(char* to, size_t pair) noexcept {
  if (std::is_constant_evaluated()) {
    to[0] = DIGIT_PAIRS[pair];
    to[1] = DIGIT_PAIRS[pair + 1];
  } else {
    std::memcpy(to, DIGIT_PAIRS.data() + pair, 2);
  }
}

constexpr char prefix_letter(int base) noexcept {
  switch (base) {
    case 2:
      return 'b';
    case 8:
      return 'o';
    case 12:
      return 'z';
    case 16:
      return 'x';
    default:
      return 0;
  }
}

// Writes the digits of `u` leftwards, ending just before `end`; returns the first digit.
constexpr char* write_digits(char* end, uint64_t u, unsigned base,
                             std::string_view digits) noexcept {
  char* p = end;
  if (base == 10) {
    p = write_decimal(end, u);
  } else if ((base & (base - 1)) == 0) {
    const int shift = std::countr_zero(base);
    const uint64_t mask = base - 1;
    do {
      *--p = digits[u & mask];
      u >>= shift;
    } while (u != 0);
  } else {
    do {
      *--p = digits[u % base];
      u /= base;
    } while (u != 0);
  }
  return p;
}

}  // namespace detail

constexpr int64_t decimal_length(uint64_t value) noexcept {
  // The bit width times log10(2) is the length or one less; one comparison tells which. Zero
  // counts as one, which has the same length.
  value |= 1;
  const auto guess = static_cast<size_t>((std::bit_width(value) * 1233) >> 12);
  return static_cast<int64_t>(guess) + (value >= detail::POWERS_OF_TEN[guess] ? 1 : 0);
}

// Two digits per division by a constant (a multiplication), from the right, each pair one copy.
constexpr char* write_decimal(char* end, uint64_t value) noexcept {
  char* p = end;
  for (; value >= 100; value /= 100) {
    p -= 2;
    detail::copy_pair(p, 2 * static_cast<size_t>(value % 100));
  }
  if (value >= 10) {
    p -= 2;
    detail::copy_pair(p, 2 * static_cast<size_t>(value));
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

constexpr std::string_view append_bits(std::span<char> buffer, uint64_t value, int base,
                                       bool is_signed, int bit_size, std::string_view digits,
                                       Int_Flags flags) noexcept {
  if (base < 2 || base > 32 || std::ssize(digits) < base || std::ssize(buffer) < APPEND_BITS_MAX) {
    return {};
  }
  const auto [magnitude, negative] = sign_and_magnitude(value, is_signed, bit_size);
  char* const end = buffer.data() + buffer.size();
  char* p = detail::write_digits(end, magnitude, static_cast<unsigned>(base), digits);
  if (const char letter = detail::prefix_letter(base); flags.prefix && letter != 0) {
    *--p = letter;
    *--p = '0';
  }
  if (negative) {
    *--p = '-';
  } else if (flags.plus) {
    *--p = '+';
  }
  return {p, end};
}

}  // namespace core::strconv
