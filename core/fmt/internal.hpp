// The formatter's inner steps, shared by its source files and reached by its tests.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/fmt/fmt.hpp"
#include "core/strconv/strconv.hpp"

namespace core::fmt {

// Digit d is the character at index d; index 16 is the letter of the hexadecimal prefix.
inline constexpr std::string_view DIGITS_LOWER = "0123456789abcdefx";
inline constexpr std::string_view DIGITS_UPPER = "0123456789ABCDEFX";

// Units of memory sizes, each after a blank: the slice for a unit starts at its blank.
inline constexpr std::string_view MEMORY_LOWER = " b kib mib gib tib pib eib";
inline constexpr std::string_view MEMORY_UPPER = " B KiB MiB GiB TiB PiB EiB";

// The largest width or precision a directive may ask for.
inline constexpr int64_t MAX_WIDTH = 1000000;

// Plain decimals: what fmt_value writes for an integer under "d" or "v" when the directive has
// no flag but "0" and "#" and no precision, written straight into the output buffer.

inline constexpr std::string_view DIGIT_PAIRS =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::array<uint64_t, 20> POWERS_OF_TEN = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& p : powers) {
    p = power;
    power *= 10;  // wraps after the last entry, which is 10^19
  }
  return powers;
}();

// The number of decimal digits of `magnitude`, from its bit length: 1233 / 4096 is just above
// log10(2), so the count is `guess` or one more. (Setting the lowest bit moves no value across a
// power of ten, and counts 0 as one digit.)
[[nodiscard]] constexpr int64_t decimal_length(uint64_t magnitude) {
  const int bits = 64 - std::countl_zero(magnitude | 1);
  const int guess = bits * 1233 >> 12;
  return guess + ((magnitude | 1) >= POWERS_OF_TEN[static_cast<size_t>(guess)] ? 1 : 0);
}
static_assert(decimal_length(0) == 1 && decimal_length(9) == 1 && decimal_length(10) == 2);
static_assert(decimal_length(99) == 2 && decimal_length(100) == 3 && decimal_length(1023) == 4);
static_assert(decimal_length(UINT64_MAX) == 20 && decimal_length(10000000000000000000u) == 20);
static_assert(decimal_length(9999999999999999999u) == 19);

// The two digits of `n` < 100.
inline const char* digit_pair(uint64_t n) {
  return DIGIT_PAIRS.data() + 2 * n;
}

// Four digits of `n` < 10^4, zero-filled, at `to`.
inline void write_four_digits(char* to, uint32_t n) {
  std::memcpy(to, digit_pair(n / 100), 2);
  std::memcpy(to + 2, digit_pair(n % 100), 2);
}

// Eight digits of `n` < 10^8, zero-filled, at `to`: two halves that do not wait on each other.
inline void write_eight_digits(char* to, uint32_t n) {
  write_four_digits(to, n / 10000);
  write_four_digits(to + 4, n % 10000);
}

inline constexpr uint64_t EIGHT_DIGITS = 100000000;

struct Eight_Digit_Groups {
  char* first;    // the first digit written
  uint64_t rest;  // the digits still to write, below 10^8
};

// The low groups of eight digits of `value` ≥ 10^8, written leftwards from `end`. Each 64-bit
// division by 10^8 waits on the last, so the fewer the better. Out of line: most values are
// shorter, and their loop keeps the registers.
[[gnu::noinline]] inline Eight_Digit_Groups write_eight_digit_groups(char* end, uint64_t value) {
  for (; value >= EIGHT_DIGITS; value /= EIGHT_DIGITS) {
    end -= 8;
    write_eight_digits(end, static_cast<uint32_t>(value % EIGHT_DIGITS));
  }
  return {end, value};
}

// `value` zero-filled to `width` characters with its "-" in front, written at `to`, where
// `room` bytes are free: the bytes written, or 0, with nothing written, when they do not fit.
[[nodiscard]] inline int64_t write_zero_filled_decimal(char* to, int64_t room,
                                                       strconv::Sign_Magnitude value,
                                                       int64_t width) {
  uint64_t rest = value.magnitude;
  // Most values are dates and clock fields: one or two digits.
  const int64_t digits = rest < 10 ? 1 : rest < 100 ? 2 : decimal_length(rest);
  const int64_t size = std::max(width, digits + (value.negative ? 1 : 0));
  if (size > room) return 0;
  // From the right: the groups of eight digits, then two at a time on 32 bits, then the zeros
  // of the width, then the sign over the first of them.
  char* p = to + size;
  if (rest >= EIGHT_DIGITS) [[unlikely]] {
    const Eight_Digit_Groups groups = write_eight_digit_groups(p, rest);
    p = groups.first;
    rest = groups.rest;
  }
  auto low = static_cast<uint32_t>(rest);
  for (; low >= 100; low /= 100) {
    p -= 2;
    std::memcpy(p, digit_pair(low % 100), 2);
  }
  if (low >= 10) {
    p -= 2;
    std::memcpy(p, digit_pair(low), 2);
  } else {
    *--p = static_cast<char>('0' + low);
  }
  // Rarely more than one zero: a call to memset costs more than the one store.
  if (const int64_t zeros = p - to; zeros == 1) {
    *to = '0';
  } else if (zeros > 1) {
    std::memset(to, '0', static_cast<size_t>(zeros));
  }
  if (value.negative) *to = '-';
  return size;
}

// The same into the free part of `out`; false, with nothing written, when it lacks room.
[[nodiscard]] inline bool put_zero_filled_decimal(Output_Buffer& out, strconv::Sign_Magnitude value,
                                                  int64_t width) {
  const int64_t size = write_zero_filled_decimal(out.bytes.data() + out.used,
                                                 Output_Buffer::CAPACITY - out.used, value, width);
  out.used += size;
  return size != 0;
}

template <class T>
[[nodiscard]] strconv::Sign_Magnitude magnitude_of(const void* address) noexcept {
  const T value = *static_cast<const T*>(address);
  if constexpr (std::is_signed_v<T>) {
    if (value < 0) return {0 - static_cast<uint64_t>(value), true};
  }
  return {static_cast<uint64_t>(value), false};
}

struct Plain_Integer {
  strconv::Sign_Magnitude value;
  bool found;
};

// The integer whose decimal digits fmt_value renders `arg` as under "d" or "v": an integer
// itself or, under "d", the integer below an enumeration (Month: fmt_named passes it on and
// fmt_enum renders its integer). Not found for every other argument, absent ones included.
[[nodiscard]] inline Plain_Integer plain_integer(Argument arg, char verb) noexcept {
  using base::runtime::Type_Kind;
  if (arg.value == nullptr || arg.type == nullptr) return {{}, false};
  const base::runtime::Type_Info* type = arg.type;
  if (verb == 'd') {
    if (type->kind == Type_Kind::Named && type->base->kind == Type_Kind::Enum) type = type->base;
    if (type->kind == Type_Kind::Enum) type = type->base;
  }
  switch (type->kind) {
    case Type_Kind::I8:
      return {magnitude_of<int8_t>(arg.value), true};
    case Type_Kind::I16:
      return {magnitude_of<int16_t>(arg.value), true};
    case Type_Kind::I32:
      return {magnitude_of<int32_t>(arg.value), true};
    case Type_Kind::I64:
      return {magnitude_of<int64_t>(arg.value), true};
    case Type_Kind::U8:
      return {magnitude_of<uint8_t>(arg.value), true};
    case Type_Kind::U16:
      return {magnitude_of<uint16_t>(arg.value), true};
    case Type_Kind::U32:
      return {magnitude_of<uint32_t>(arg.value), true};
    case Type_Kind::U64:
      return {magnitude_of<uint64_t>(arg.value), true};
    default:
      return {{}, false};
  }
}

// `value` in decimal, without padding.
void write_i64(Format_State& state, int64_t value) noexcept;
void write_u64(Format_State& state, uint64_t value) noexcept;

struct Parsed_Int {
  int64_t value;
  int64_t offset;  // just after the run of digits
  bool ok;         // at least one digit, and the value fits in 64 bits
};

// Reads the run of ASCII digits of `text` that starts at `offset` as a decimal number.
[[nodiscard]] inline Parsed_Int _parse_int(std::string_view text, int64_t offset) noexcept {
  constexpr uint64_t LAST_SAFE = (UINT64_MAX - 9) / 10;  // value * 10 + 9 still fits
  uint64_t value = 0;
  bool fits = true;
  int64_t i = offset;
  for (; i < std::ssize(text); ++i) {
    const char c = text[static_cast<size_t>(i)];
    if (c < '0' || c > '9') break;
    fits = fits && value <= LAST_SAFE;
    if (fits) value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  fits = fits && value <= INT64_MAX;
  return {fits ? static_cast<int64_t>(value) : 0, i, fits && i > offset};
}

struct Arg_Number {
  int64_t index;
  int64_t offset;
  bool ok;  // a valid explicit index was read
};

// Reads an explicit argument index "[n]" (from 1) at `offset`. Not there: (arg_index, offset,
// false). Otherwise sets `index_seen` and consumes up to the first "]" after the "[" (one byte
// when there is none, or when fewer than three bytes are left). A number that is missing,
// followed by anything but "]", too large for 64 bits or not in 1..arg_count clears
// `index_valid` and gives (arg_index, new offset, false).
[[nodiscard]] Arg_Number _arg_number(Format_State& state, int64_t arg_index,
                                     std::string_view format, int64_t offset,
                                     int64_t arg_count) noexcept;

// Digits of `value` in `base` from `digits` (DIGITS_LOWER or DIGITS_UPPER), with the sign and
// prefix the flags ask for, padded by _pad. A precision of 0 turns the value 0 into `width` pad
// characters and nothing else.
void _fmt_int(Format_State& state, uint64_t value, int base, bool is_signed, int bit_size,
              std::string_view digits) noexcept;

// Writes `text` filled to the width with pad characters, counting characters, not bytes: after
// it with "-"; otherwise before it, except that a leading "-" stays in front of zeros.
void _pad(Format_State& state, std::string_view text) noexcept;

// `value` as a memory size: divided by 1024 until below 1024 (at most "eib"), with 2 decimals
// from "kib" on (0 for bytes) unless a precision is given, ties to even, then the unit of
// `units` ("#" keeps its blank); the "+" only with the "+" flag; padded by _pad.
void _fmt_memory(Format_State& state, uint64_t value, bool is_signed, int bit_size,
                 std::string_view units) noexcept;

// "v", "w": `name`, then "{", each field as its name, " = " and its value (strings quoted),
// separated by ", ", then "}"; any other verb is a bad verb.
void fmt_struct(Format_State& state, Argument arg, char32_t verb, std::string_view name) noexcept;

// The printable name of `type`: its name, "^" and the element's name for a typed pointer.
void write_type_name(Format_State& state, const base::runtime::Type_Info* type) noexcept;

}  // namespace core::fmt
