// The formatter's inner steps, shared by its source files and reached by its tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/fmt/fmt.hpp"

namespace core::fmt {

// Digit d is the character at index d; index 16 is the letter of the hexadecimal prefix.
inline constexpr std::string_view DIGITS_LOWER = "0123456789abcdefx";
inline constexpr std::string_view DIGITS_UPPER = "0123456789ABCDEFX";

// Units of memory sizes, each after a blank: the slice for a unit starts at its blank.
inline constexpr std::string_view MEMORY_LOWER = " b kib mib gib tib pib eib";
inline constexpr std::string_view MEMORY_UPPER = " B KiB MiB GiB TiB PiB EiB";

// The largest width or precision a directive may ask for.
inline constexpr int64_t MAX_WIDTH = 1000000;

// fmt_arg for a directive "%d" or "%v" with at most a width (the state's, 0 when none is
// given) and no flag or precision, when `arg` is an integer, or under "d" an enumeration (named or
// not) whose underlying type is one: its digits go straight into the output buffer. False, with
// nothing written, for any other argument or when the state has no output buffer or it lacks room;
// fmt_arg then renders it the general way.
bool write_plain_integer(Format_State& state, Argument arg, char verb) noexcept;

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
