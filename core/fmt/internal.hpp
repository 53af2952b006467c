// The formatter's inner steps, shared by its source files and reached by its tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/fmt/fmt.hpp"
#include "core/strconv/strconv.hpp"
#include "core/strings/strings.hpp"

namespace core::fmt {

// Digit d is the character at index d; index 16 is the letter of the hexadecimal prefix.
inline constexpr std::string_view DIGITS_LOWER = "0123456789abcdefx";
inline constexpr std::string_view DIGITS_UPPER = "0123456789ABCDEFX";

// Units of memory sizes, each after a blank: the slice for a unit starts at its blank.
inline constexpr std::string_view MEMORY_LOWER = " b kib mib gib tib pib eib";
inline constexpr std::string_view MEMORY_UPPER = " B KiB MiB GiB TiB PiB EiB";

// The largest width or precision a directive may ask for.
inline constexpr int64_t MAX_WIDTH = 1000000;

// On (the default), the entry points append the pieces of their text to a string builder or a
// buffered writer directly; off, every piece goes through the sink's stream procedure, as
// wprintf on any other stream sends it. Either way the sink receives the same pieces: tests and
// the fuzz target compare the two.
void use_shortcuts(bool on) noexcept;

// wprintf on the stream of `w`, whose pieces are appended to it directly when shortcuts are on.
int64_t wprintf_buffered(bufio::Buffered_Writer& w, std::string_view format,
                         std::span<const Argument> args, bool flush, bool newline) noexcept;

// The kinds of "%!" markers.
enum class Marker : uint8_t {
  No_Verb,              // "%!(NO VERB)"
  Bad_Width,            // "%!(BAD WIDTH)"
  Bad_Precision,        // "%!(BAD PRECISION)"
  Bad_Argument_Number,  // "%!(BAD ARGUMENT NUMBER)"
  Missing_Argument,     // "%!(MISSING ARGUMENT)"
  Missing_Close_Brace,  // "%!(MISSING CLOSE BRACE)"
  Bad_Argument_Text,    // "%!(BAD ARGUMENT NUMBER " text ")"
  Extra_Arguments,      // "%!(EXTRA " list ")"
  Bad_Enum_Value,       // "%!(BAD ENUM VALUE=" value ")"
  Bad_Verb,             // "%!" verb "(" type "=" value ")"
};

// The text of a marker up to what it shows, or the whole marker when it shows nothing.
[[nodiscard]] std::string_view marker_opening(Marker kind) noexcept;

// Writes a "%!" marker; every marker is written here. A marker that shows something is its
// opening ("%!", the verb and "(" for a bad verb), what `show` writes, and ")"; any other is one
// piece.
template <class Show>
void write_marker(Format_State& state, Marker kind, Show&& show, char32_t verb = 0) noexcept;

inline void write_marker(Format_State& state, Marker kind) noexcept {
  write_text(state, marker_opening(kind));
}

// `value` in decimal as one piece, "-" before a negative value, without padding.
void write_i64(Format_State& state, int64_t value) noexcept;
void write_u64(Format_State& state, uint64_t value) noexcept;

// The UTF-8 form of `r` as one piece (U+FFFD for a value that is no character).
void write_rune(Format_State& state, char32_t r) noexcept;

// `text` between two `quote` characters, escaped so that it reads back unambiguously: the quote
// and "\" get a backslash; \a \b \f \n \r \t \v stand for their control characters; other bytes
// below 0x20, 0x7F and bytes that begin no valid UTF-8 sequence are written \xHH; valid UTF-8
// above 0x7F is copied. Each quote, each run of bytes that need no escape and each escape is one
// piece.
void write_quoted_string(Format_State& state, std::string_view text, char quote) noexcept;

// `r` between single quotes, escaped as write_quoted_string does with the quote "'"; a value
// that is no character (a surrogate, above U+10FFFF) is written \uHHHH or \UHHHHHHHH.
void write_quoted_rune(Format_State& state, char32_t r) noexcept;

struct Parsed_Int {
  int64_t value;
  int64_t offset;  // just after the run of digits
  bool ok;         // at least one digit, and the value fits in 64 bits
};

// Reads the run of ASCII digits of `text` that starts at `offset` as a decimal number.
[[nodiscard]] Parsed_Int _parse_int(std::string_view text, int64_t offset) noexcept;

struct Arg_Number {
  int64_t index;
  int64_t offset;
  bool ok;  // a valid explicit index was read
};

// Reads an explicit argument index "[n]" (from 1) at `offset`. Not there: (arg_index, offset,
// false). Otherwise consumes up to the first "]" after the "[" (one byte when there is none, or
// when fewer than three bytes are left); a number that is missing, followed by anything but
// "]", too large for 64 bits or not in 1..arg_count gives (arg_index, new offset, false). The
// caller notes that an index was seen, and that it is invalid when not ok. With
// `no_close_from`, the position from which the format is known to hold no "]" is kept there,
// so that a format of many "[" without one is not searched to its end for each.
[[nodiscard]] Arg_Number _arg_number(int64_t arg_index, std::string_view format, int64_t offset,
                                     int64_t arg_count, int64_t* no_close_from = nullptr) noexcept;

// Digits of `value` in `base` from `digits` (DIGITS_LOWER or DIGITS_UPPER), with the sign and
// prefix the flags ask for, padded by _pad. A precision of 0 turns the value 0 into `width` pad
// characters and nothing else.
void _fmt_int(Format_State& state, uint64_t value, int base, bool is_signed, int bit_size,
              std::string_view digits) noexcept;

// Writes `text` filled to the width with pad characters, counting characters, not bytes: after
// it with "-"; otherwise before it, except that a leading "-" stays in front of zeros. The text,
// the padding and a "-" moved before it are a piece each.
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

// ---------------------------------------------------------------------------------------------
// Integers in decimal, the renderings nearly every argument takes: inline, so that the
// interpreter reaches them without a call
// ---------------------------------------------------------------------------------------------

constexpr std::string_view ZEROS =
    "0000000000000000000000000000000000000000000000000000000000000000";
constexpr std::string_view BLANKS =
    "                                                                ";

// The bit pattern of an integer argument, sign-extended for signed types.
[[gnu::always_inline]] inline uint64_t integer_bits(Argument arg) noexcept {
  switch (arg.type->kind) {
    case base::runtime::Type_Kind::I8:
      return static_cast<uint64_t>(*static_cast<const int8_t*>(arg.value));
    case base::runtime::Type_Kind::I16:
      return static_cast<uint64_t>(*static_cast<const int16_t*>(arg.value));
    case base::runtime::Type_Kind::I32:
      return static_cast<uint64_t>(*static_cast<const int32_t*>(arg.value));
    case base::runtime::Type_Kind::I64:
      return static_cast<uint64_t>(*static_cast<const int64_t*>(arg.value));
    case base::runtime::Type_Kind::U8:
      return *static_cast<const uint8_t*>(arg.value);
    case base::runtime::Type_Kind::U16:
      return *static_cast<const uint16_t*>(arg.value);
    case base::runtime::Type_Kind::U32:
      return *static_cast<const uint32_t*>(arg.value);
    default:
      return *static_cast<const uint64_t*>(arg.value);
  }
}

// "v", "d", "i", "w".
constexpr bool is_decimal_verb(char32_t verb) noexcept {
  constexpr uint32_t VERBS =
      1U << ('d' - 'd') | 1U << ('i' - 'd') | 1U << ('v' - 'd') | 1U << ('w' - 'd');
  return verb - 'd' < 32 && ((VERBS >> (verb - 'd')) & 1) != 0;
}

// The longest rendering of a decimal without its padding: a sign and the digits of UINT64_MAX.
constexpr int64_t DECIMAL_PIECE_MAX = 1 + strconv::DECIMAL_MAX;

// Appends `count` copies of the pad character `c` at `at`, at most a run of them; returns the
// end.
inline char* put_padding(char* at, char c, int64_t count) {
  const std::string_view run = c == '0' ? ZEROS : BLANKS;
  strings::detail::copy_bytes(reinterpret_cast<std::byte*>(at),
                              reinterpret_cast<const std::byte*>(run.data()),
                              static_cast<size_t>(count));
  return at + count;
}

// Appends `sign` (none when 0) and the `digits` decimal digits of `magnitude` at `at`.
inline char* put_number(char* at, char sign, uint64_t magnitude, int64_t digits) {
  if (sign != '\0') *at++ = sign;
  strconv::write_decimal(at + digits, magnitude);
  return at + digits;
}

// A decimal rendering as _pad splits it: the number (a sign and the digits) and its padding.
struct Decimal_Pieces {
  uint64_t magnitude;
  int64_t digits;
  char sign;        // '-', '+' or 0 for none
  int64_t pad;      // pad characters; none when not positive
  bool pad_first;   // the padding goes before the number
  bool sign_first;  // a "-" goes before the padding (zero padding of a negative number)
};

// Hands the pieces of `d` to `put` in their order: put.minus() for a "-" moved before zeros,
// put.padding(count) (a count of 0 or less when there is none), put.number(sign) for the sign
// (0 for none) and the digits.
template <class Put>
[[gnu::always_inline]] inline void put_decimal_pieces(const Decimal_Pieces& d, Put&& put) {
  if (d.sign_first) {
    put.minus();
    put.padding(d.pad);
    put.number('\0');
  } else if (d.pad_first) {
    put.padding(d.pad);
    put.number(d.sign);
  } else {
    put.number(d.sign);
    put.padding(d.pad);
  }
}

// The pieces in order, each through write_text: for a window that may not take them all.
void write_decimal_pieces(Format_State& state, const Decimal_Pieces& d) noexcept;

// The decimal verbs. When every piece fits the window they are appended there one after the
// other, with one test of the room for all of them.
[[gnu::always_inline]] inline void fmt_decimal(Format_State& state, uint64_t magnitude,
                                               bool negative) noexcept {
  if (magnitude == 0 && state.precision_given && state.precision == 0) [[unlikely]] {
    fmt_write_padding(state, state.width);
    return;
  }
  Decimal_Pieces d{.magnitude = magnitude,
                   .digits = strconv::decimal_length(magnitude),
                   .sign = negative          ? '-'
                           : state.flag_plus ? '+'
                                             : '\0',
                   .pad = 0,
                   .pad_first = false,
                   .sign_first = false};
  const int64_t number_size = d.digits + (d.sign != '\0');
  d.pad = state.width_given ? state.width - number_size : 0;
  Format_Output& out = *state.output;
  const int64_t room = out.limit - out.next;
  auto* at = reinterpret_cast<char*>(out.next);
  if (d.pad <= 0) {
    if (number_size <= room) [[likely]] {
      out.next += put_number(at, d.sign, magnitude, d.digits) - at;
      return;
    }
  } else {
    d.pad_first = !state.flag_minus;
    d.sign_first = d.pad_first && !state.flag_blank && negative;
    if (d.pad <= std::ssize(ZEROS) && number_size + d.pad <= room) [[likely]] {
      struct {
        char* at;
        uint64_t magnitude;
        int64_t digits;
        char pad_char;
        void minus() { *at++ = '-'; }
        void padding(int64_t count) { at = put_padding(at, pad_char, count); }
        void number(char sign) { at = put_number(at, sign, magnitude, digits); }
      } into_window{at, magnitude, d.digits, state.flag_blank ? ' ' : '0'};
      put_decimal_pieces(d, into_window);
      out.next = reinterpret_cast<std::byte*>(into_window.at);
      return;
    }
  }
  // A copy: `d` itself stays in registers on the paths above.
  const Decimal_Pieces pieces = d;
  write_decimal_pieces(state, pieces);
}

// The decimal verbs of an integer argument: its value read by its type.
[[gnu::always_inline]] inline void fmt_integer_decimal(Format_State& state, Argument arg) noexcept {
  // Sign-extended already: a signed value's sign is that of the 64-bit pattern.
  const uint64_t bits = integer_bits(arg);
  const bool negative =
      base::runtime::is_signed_integer(arg.type->kind) && static_cast<int64_t>(bits) < 0;
  fmt_decimal(state, negative ? 0 - bits : bits, negative);
}

// Whether `arg` is an integer and `verb` one of its decimal verbs: fmt_integer_decimal renders it.
[[gnu::always_inline]] inline bool is_decimal_integer(Argument arg, char32_t verb) noexcept {
  return base::runtime::is_integer(arg.type->kind) && is_decimal_verb(verb);
}

// The integer type whose decimal rendering `type` takes under `verb`, or nullptr: an integer
// under a decimal verb, or an enumeration, named or not, under "d" or "i", whose value
// fmt_named and fmt_enum render as its integer's. No named type with a rendering of its own is
// an enumeration.
[[gnu::always_inline]] inline const base::runtime::Type_Info* decimal_type(
    const base::runtime::Type_Info* type, char32_t verb) noexcept {
  using base::runtime::Type_Kind;
  if (base::runtime::is_integer(type->kind)) return is_decimal_verb(verb) ? type : nullptr;
  if (verb != 'd' && verb != 'i') return nullptr;
  if (type->kind == Type_Kind::Named) type = type->base;
  if (type->kind != Type_Kind::Enum) return nullptr;
  type = type->base;
  return base::runtime::is_integer(type->kind) ? type : nullptr;
}

// fmt_arg, with the arguments that render as decimals (decimal_type) rendered here.
[[gnu::always_inline]] inline void render_argument(Format_State& state, Argument arg,
                                                   char32_t verb) noexcept {
  if (arg.value != nullptr && arg.type != nullptr) [[likely]] {
    if (const base::runtime::Type_Info* integer = decimal_type(arg.type, verb)) [[likely]] {
      state.current_arg = arg;
      fmt_integer_decimal(state, {arg.value, integer});
      return;
    }
  }
  fmt_arg(state, arg, verb);
}

// ---------------------------------------------------------------------------------------------
// Inline implementation
// ---------------------------------------------------------------------------------------------

template <class Show>
void write_marker(Format_State& state, Marker kind, Show&& show, char32_t verb) noexcept {
  if (kind == Marker::Bad_Verb) {
    write_text(state, "%!");
    write_rune(state, verb);
    write_text(state, "(");
  } else {
    write_text(state, marker_opening(kind));
  }
  show();
  write_text(state, ")");
}

}  // namespace core::fmt
