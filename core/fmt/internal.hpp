// The formatter's inner steps, shared by its source files and reached by its tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/fmt/fmt.hpp"
#include "core/io/io.hpp"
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

// How many nested arguments (an Argument holding an Argument) are followed before
// "%!(NESTED TOO DEEP)" stands for the rest: an Argument may hold itself.
inline constexpr int64_t MAX_NESTED_ARGUMENTS = 64;

// Stands for the verb of a directive that the format ends before; no character decodes to it.
inline constexpr char32_t NO_VERB = 0xFFFFFFFF;

// ---------------------------------------------------------------------------------------------
// The output of one call
// ---------------------------------------------------------------------------------------------

// Where the text of one call goes, and how much of it arrived. Every piece of text is one write
// to `sink`, or, where `room` lends the sink's storage, the same bytes written there in place:
// the call holds the room the sink lent, fills it piece by piece, and commits what it wrote
// before anything else reaches the sink (a piece that does not fit, the end of the call).
struct Output {
  io::Stream sink;
  io::Reserver room = {};     // the sink's own room; none for a sink that lends none
  int64_t bytes_written = 0;  // bytes the sink accepted in this call, counted at commit
  std::byte* held = nullptr;  // the start of the room held; its bytes up to `next` are written
  std::byte* next = nullptr;  // where the next piece goes in the room held
  int64_t left = -1;          // bytes free at `next`; -1 while no room is held, so that every
                              // piece, an empty one too, goes to the sink's Write
};

// Writes `text` as a piece the sink's Write takes (out of line): commits the pieces held, writes
// it, and holds the room the sink lends after that.
void write_past_room(Output& out, std::string_view text) noexcept;

// Commits the pieces written in the room held and holds no room.
void settle(Output& out) noexcept;

// Holds the room the sink lends now, if any.
void hold_room(Output& out) noexcept;

// Writes `text` as one piece: into the room held when it fits, a copy and no call.
[[gnu::always_inline]] inline void write_text(Output& out, std::string_view text) noexcept {
  const auto n = static_cast<int64_t>(text.size());
  if (n <= out.left) [[likely]] {
    strings::detail::copy_bytes(out.next, reinterpret_cast<const std::byte*>(text.data()),
                                text.size());
    out.next += n;
    out.left -= n;
    return;
  }
  write_past_room(out, text);
}

// ---------------------------------------------------------------------------------------------
// One directive, and the state of the call it belongs to
// ---------------------------------------------------------------------------------------------

// What one directive asks for. Each directive starts from `Directive{}`, all zeros, which
// costs a few stores.
struct Directive {
  bool flag_minus = false;  // "-": pad on the right
  bool flag_plus = false;   // "+": a sign before values that are not negative
  bool flag_blank = false;  // " ": pad with blanks instead of zeros
  bool flag_zero = false;   // "0" (and no "-" before it); numbers are zero-filled anyway
  bool flag_sharp = false;  // "#": base prefixes, units with a blank
  bool width_given = false;
  bool precision_given = false;
  bool bad_width = false;      // "%!(BAD WIDTH)" precedes the rendering
  bool bad_precision = false;  // "%!(BAD PRECISION)" likewise
  bool bad_index = false;      // an explicit argument index was given that is not usable
  int64_t width = 0;
  int64_t precision = 0;
  char32_t verb = 0;  // set by the parser: NO_VERB when the format ends first
};

// What one call keeps while its arguments are rendered: the output and the nesting of the
// renderings. A rendering that changes a counter restores it before it returns.
struct Call {
  Output output;
  Argument current_arg = {};  // the argument being rendered, for the bad-verb report
  int64_t pointer_depth = 0;
  int64_t record_depth = 0;
  int64_t argument_depth = 0;  // nested arguments being rendered
  bool reporting_bad_verb = false;
  std::optional<int64_t> length_limit = {};  // strings are cut to this many bytes
};

inline void write_text(Call& call, std::string_view text) noexcept {
  write_text(call.output, text);
}

// The interpreter behind wprintf and the entry points: renders `format` with `args` into
// `output`, then "\n" when `newline` is set.
void interpret(Output& output, std::string_view format, std::span<const Argument> args,
               bool newline) noexcept;

// ---------------------------------------------------------------------------------------------
// Reading directives
// ---------------------------------------------------------------------------------------------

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
  for (; i < std::ssize(text) && text[static_cast<size_t>(i)] >= '0' &&
         text[static_cast<size_t>(i)] <= '9';
       ++i) {
    fits = fits && value <= LAST_SAFE;
    if (fits) value = value * 10 + static_cast<uint64_t>(text[static_cast<size_t>(i)] - '0');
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
// false). Otherwise consumes up to the first "]" after the "[" (one byte when there is none, or
// when fewer than three bytes are left); a number that is missing, followed by anything but
// "]", too large for 64 bits or not in 1..arg_count gives (arg_index, new offset, false). The
// caller notes that an index was seen, and that it is invalid when not ok. With
// `no_close_from`, the position from which the format is known to hold no "]" is kept there,
// so that a format of many "[" without one is not searched to its end for each.
[[nodiscard]] Arg_Number _arg_number(int64_t arg_index, std::string_view format, int64_t offset,
                                     int64_t arg_count, int64_t* no_close_from = nullptr) noexcept;

struct Int_From_Arg {
  int64_t value;
  int64_t next_index;  // index + 1 when ok, else index
  bool ok;
};

// Argument `index` read as a signed 64-bit integer, for "*" widths and precisions. Integers,
// runes and types built on them (enumerations, Duration) have that view, unless unsigned and
// above INT64_MAX. An index past the end gives 0 and ok, and leaves the index where it is.
[[nodiscard]] Int_From_Arg int_from_arg(std::span<const Argument> args, int64_t index) noexcept;

// ---------------------------------------------------------------------------------------------
// Markers
// ---------------------------------------------------------------------------------------------

// The kinds of "%!" markers.
enum class Marker : uint8_t {
  No_Verb,              // "%!(NO VERB)"
  Bad_Width,            // "%!(BAD WIDTH)"
  Bad_Precision,        // "%!(BAD PRECISION)"
  Bad_Argument_Number,  // "%!(BAD ARGUMENT NUMBER)"
  Missing_Argument,     // "%!(MISSING ARGUMENT)"
  Missing_Close_Brace,  // "%!(MISSING CLOSE BRACE)"
  Nested_Too_Deep,      // "%!(NESTED TOO DEEP)"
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
void write_marker(Call& call, Marker kind, Show&& show, char32_t verb = 0) noexcept;

inline void write_marker(Call& call, Marker kind) noexcept {
  write_text(call, marker_opening(kind));
}

// ---------------------------------------------------------------------------------------------
// The renderings
// ---------------------------------------------------------------------------------------------

// Renders `arg` with `verb`: "<nil>" when absent; with "T" the name of its type (of the type it
// names, for a type description); otherwise by its type (fmt_value).
inline void fmt_arg(Call& call, const Directive& directive, Argument arg, char32_t verb) noexcept;

// Renders `arg`, which must not be absent, by the kind of its type.
void fmt_value(Call& call, const Directive& directive, Argument arg, char32_t verb) noexcept;

// The report of a verb the current argument cannot take: "%!", the verb, "(", the type's name,
// "=", the value rendered with "v", ")"; "<nil>" for the type and value when the current
// argument is absent. A string "abc" with "d" gives "%!d(string=abc)".
void fmt_bad_verb(Call& call, const Directive& directive, char32_t verb) noexcept;

// `value` is a 64-bit pattern read as an integer of `bit_size` bits. Verbs: "v", "d", "i", "w"
// decimal; "b", "o", "z" (digits 0-9, a, b), "x", "X" in bases 2, 8, 12, 16; "c", "r" the
// character; "U" "U+" and upper-case hexadecimal (bad verb outside 0..0x10FFFF); "m", "M" a
// memory size ("1.50kib", "1.50KiB"). "#" adds a base prefix, "+" a sign, a precision of 0
// makes zero print as padding only; any other verb is a bad verb.
void fmt_int(Call& call, const Directive& directive, uint64_t value, bool is_signed, int bit_size,
             char32_t verb) noexcept;

// Digits of `value` in `base` from `digits` (DIGITS_LOWER or DIGITS_UPPER), with the sign and
// prefix the flags ask for, padded by _pad.
void _fmt_int(Call& call, const Directive& directive, uint64_t value, int base, bool is_signed,
              int bit_size, std::string_view digits) noexcept;

// The padding rule of every rendering: `text`, of `characters` characters, filled to the width
// with `fill`: after it with "-"; otherwise before it, except that a leading "-" stays in front
// of zeros. The text, the padding and a "-" moved before it are a piece each.
[[gnu::always_inline]] inline void pad_text(Call& call, const Directive& directive,
                                            std::string_view text, int64_t characters,
                                            char fill) noexcept;

// `count` times `fill`, which is "0" or " ", a run of them at a time. Nothing for count <= 0.
inline void write_padding(Call& call, char fill, int64_t count) noexcept;

// pad_text for a number: filled with "0", or " " with the blank flag, counting characters.
void _pad(Call& call, const Directive& directive, std::string_view text) noexcept;

// `value` as a memory size: divided by 1024 until below 1024 (at most "eib"), with 2 decimals
// from "kib" on (0 for bytes) unless a precision is given, ties to even, then the unit of
// `units` ("#" keeps its blank); the "+" only with the "+" flag; padded by _pad.
void _fmt_memory(Call& call, const Directive& directive, uint64_t value, bool is_signed,
                 int bit_size, std::string_view units) noexcept;

// "s", "v": the bytes, blank-filled to the width ("v" quotes inside records); "q", "w": quoted
// and escaped; "x", "X": each byte in hexadecimal, blank-separated with the " " flag; any other
// verb is a bad verb. A `length_limit` cuts the text first.
void fmt_string(Call& call, const Directive& directive, std::string_view text,
                char32_t verb) noexcept;

// "t", "v", "w": "true" or "false" as a string; any other verb is a bad verb.
void fmt_bool(Call& call, const Directive& directive, bool value, char32_t verb) noexcept;

// "c", "r", "v": the character in UTF-8; "q", "w": quoted; any other verb renders its code as
// an unsigned 32-bit integer.
void fmt_rune(Call& call, const Directive& directive, char32_t r, char32_t verb) noexcept;

struct Enum_Name {
  std::string_view name;
  bool found;
};

// The first enumerator, in declaration order, whose value is that of `arg` (an enumeration).
[[nodiscard]] Enum_Name enum_value_to_string(Argument arg) noexcept;

// `arg` is an enumeration. "d", "f", "i": its integer with that verb; "s", "v", "q": its name as
// a string; "w": "." and its name; a value without a name is "%!(BAD ENUM VALUE=" value ")";
// any other verb is a bad verb.
void fmt_enum(Call& call, const Directive& directive, Argument arg, char32_t verb) noexcept;

// An address in upper-case hexadecimal. "p", "w": digits only ("#" adds "0x"); "v": "0x" and
// the digits; "b", "o", "d", "i", "z", "x", "X": that base (hexadecimal digits are always upper
// case); any other verb is a bad verb. Null is "0" under "p".
void fmt_pointer(Call& call, const Directive& directive, const void* address,
                 char32_t verb) noexcept;

// "v", "w": `name`, then "{", each field as its name, " = " and its value (strings quoted),
// separated by ", ", then "}"; any other verb is a bad verb.
void fmt_struct(Call& call, const Directive& directive, Argument arg, char32_t verb,
                std::string_view name) noexcept;

// `arg` is of a named type. Except under "w", three types have fixed forms that ignore width,
// precision and flags: Source_Code_Location "a/b(7:3)"; Time "1985-04-12 23:20:50.520000000
// +0000 UTC" (the date and clock of the second that holds the instant, the nanoseconds as the
// non-negative remainder); Duration as core::time::duration_to_text writes it ("1h0m0s",
// "1.5µs"). Records print as "Name{field = value, ...}"; other named types as their underlying
// type, enumerations under "w" preceded by the type's name ("Month.March").
void fmt_named(Call& call, const Directive& directive, Argument arg, char32_t verb,
               const base::runtime::Type_Info* named) noexcept;

// The printable name of `type`: its name, "^" and the element's name for a typed pointer.
void write_type_name(Call& call, const base::runtime::Type_Info* type) noexcept;

// `value` in decimal as one piece, "-" before a negative value, without padding.
void write_i64(Call& call, int64_t value) noexcept;
void write_u64(Call& call, uint64_t value) noexcept;

// The UTF-8 form of `r` as one piece (U+FFFD for a value that is no character).
void write_rune(Call& call, char32_t r) noexcept;

// `text` between two `quote` characters, escaped so that it reads back unambiguously: the quote
// and "\" get a backslash; \a \b \f \n \r \t \v stand for their control characters; other bytes
// below 0x20, 0x7F and bytes that begin no valid UTF-8 sequence are written \xHH; valid UTF-8
// above 0x7F is copied. Each quote, each run of bytes that need no escape and each escape is one
// piece.
void write_quoted_string(Call& call, std::string_view text, char quote) noexcept;

// `r` between single quotes, escaped as write_quoted_string does with the quote "'"; a value
// that is no character (a surrogate, above U+10FFFF) is written \uHHHH or \UHHHHHHHH.
void write_quoted_rune(Call& call, char32_t r) noexcept;

// ---------------------------------------------------------------------------------------------
// Inline implementation
// ---------------------------------------------------------------------------------------------

inline constexpr std::string_view ZEROS =
    "0000000000000000000000000000000000000000000000000000000000000000";
inline constexpr std::string_view BLANKS =
    "                                                                ";

inline void write_padding(Call& call, char fill, int64_t count) noexcept {
  const std::string_view run = fill == '0' ? ZEROS : BLANKS;
  for (; count > std::ssize(run); count -= std::ssize(run)) write_text(call, run);
  if (count > 0) write_text(call, run.substr(0, static_cast<size_t>(count)));
}

inline void pad_text(Call& call, const Directive& directive, std::string_view text,
                     int64_t characters, char fill) noexcept {
  const int64_t pad = directive.width_given ? directive.width - characters : 0;
  if (pad <= 0) {
    write_text(call, text);
  } else if (directive.flag_minus) {
    write_text(call, text);
    write_padding(call, fill, pad);
  } else if (fill == '0' && text.starts_with('-')) {
    write_text(call, "-");
    write_padding(call, fill, pad);
    write_text(call, text.substr(1));
  } else {
    write_padding(call, fill, pad);
    write_text(call, text);
  }
}

// An argument without a value or a type, which renders as "<nil>".
[[nodiscard]] inline bool is_absent(Argument arg) noexcept {
  return arg.value == nullptr || arg.type == nullptr;
}

inline void fmt_arg(Call& call, const Directive& directive, Argument arg, char32_t verb) noexcept {
  if (is_absent(arg)) {
    write_text(call, "<nil>");
    return;
  }
  call.current_arg = arg;
  if (verb == 'T') {
    write_type_name(call, arg.type->kind == base::runtime::Type_Kind::Type_Id
                              ? *static_cast<const base::runtime::Type_Info* const*>(arg.value)
                              : arg.type);
    return;
  }
  fmt_value(call, directive, arg, verb);
}

template <class Show>
void write_marker(Call& call, Marker kind, Show&& show, char32_t verb) noexcept {
  if (kind == Marker::Bad_Verb) {
    write_text(call, "%!");
    write_rune(call, verb);
    write_text(call, "(");
  } else {
    write_text(call, marker_opening(kind));
  }
  show();
  write_text(call, ")");
}

}  // namespace core::fmt
