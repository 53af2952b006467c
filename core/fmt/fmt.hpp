// core::fmt — printf-style formatting into streams, standard output and scratch strings.
//
// A format string is copied byte for byte except for its directives. A percent directive is
// "%", flags ("+", "-", " ", "#", "0"), an optional argument index "[n]" (from 1), an optional
// width (digits or "*"), an optional precision ("." and digits or "*") and a verb; "%%" is a
// percent sign. A brace directive is "{}", "{n}" (from 0) or "{n:...}" with the pieces of a
// percent directive after the colon; "{{" and "}}" are braces. Each argument carries a
// description of its C++ type (base/runtime/type_info.hpp), and the verb says how to render it.
// Arguments may be integers (not plain `char`), `char32_t` characters, `bool`, `float`,
// `double`, std::string_view, std::string, string literals, C strings, pointers, a
// `const Type_Info*`, an Argument (rendered as the one it holds), Source_Code_Location and the
// Time, Duration and Month of core::time; specialise base::runtime::Type_Of for more.
//
//   core::fmt::printf("%v/%v tests successful.\n", passed, total);
//   std::string_view s = core::fmt::tprintf("%4d-%2d-%2d", year, month, day);  // "1900-01-01"
//   core::fmt::tprintf("{1} {0}", "a", "b");                                  // "b a"
//   core::fmt::tprintf("%m", int64_t{1536});                                  // "1.50kib"
//
// Formatting never fails as a whole. A malformed directive, or a value that cannot take its
// verb, leaves a marker that begins with "%!" in the text and formatting goes on: "%!(NO VERB)",
// "%!(BAD WIDTH)", "%!(BAD PRECISION)", "%!(BAD ARGUMENT NUMBER)", "%!(MISSING ARGUMENT)",
// "%!(MISSING CLOSE BRACE)", "%!(EXTRA ...)" for arguments no directive used, "%!d(string=abc)"
// for a verb the value does not take. Widths and precisions above 1000000 are bad.
//
// Numbers are filled with "0" to their width, on either side, unless the " " flag asks for
// blanks; strings are always filled with blanks. `printf` and `fprintf` allocate nothing: their
// text goes out through a 1024-byte buffer in the caller's frame, in one write system call when
// it fits. `tprintf` builds its text on the context's scratch allocator, which keeps it until the
// scratch memory is released (a base::runtime::Scratch_Scope releases what was made inside it).
//
// Mixing with <cstdio> or <iostream>: the text of `printf` and `fprintf` has reached the
// descriptor when the call returns, while stdio and iostreams hold theirs in a buffer until they
// flush. On one descriptor, flush the C++ stream first (std::fflush(stdout), std::cout.flush()),
// or piped output comes out in another order than the calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/bufio/bufio.hpp"
#include "core/io/io.hpp"
#include "core/os/os.hpp"
#include "core/strings/strings.hpp"
#include "core/time/time.hpp"

namespace core::fmt {

// One argument: a pointer to the value and the description of its type. Absent when either is
// null; absent arguments render as "<nil>".
struct Argument {
  const void* value = nullptr;
  const base::runtime::Type_Info* type = nullptr;
};

// The argument for `value`, which must outlive it. An Argument given as the value is a nested
// argument, rendered as the one it holds.
template <class T>
[[nodiscard]] constexpr Argument make_argument(const T& value) noexcept {
  return {&value, base::runtime::type_info_of<T>};
}

}  // namespace core::fmt

// ---------------------------------------------------------------------------------------------
// Descriptions of the types of other packages that the formatter renders
// ---------------------------------------------------------------------------------------------

template <>
struct base::runtime::Type_Of<core::fmt::Argument> {
  static constexpr Type_Info info{
      .kind = Type_Kind::Any, .size = sizeof(core::fmt::Argument), .name = "any"};
};

template <>
struct base::runtime::Type_Of<core::time::Time> {
  static constexpr Record_Field fields[] = {{"_nsec", type_info_of<int64_t>, 0}};
  static constexpr Type_Info record{
      .kind = Type_Kind::Record, .size = sizeof(core::time::Time), .fields = fields};
  static constexpr Type_Info info{
      .kind = Type_Kind::Named, .size = sizeof(core::time::Time), .name = "Time", .base = &record};
};

template <>
struct base::runtime::Type_Of<core::time::Duration> {
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::time::Duration),
                                  .name = "Duration",
                                  .base = type_info_of<int64_t>};
};

template <>
struct base::runtime::Type_Of<core::time::Month> {
  static constexpr Enum_Value values[] = {
      {"January", 1},   {"February", 2}, {"March", 3},     {"April", 4},
      {"May", 5},       {"June", 6},     {"July", 7},      {"August", 8},
      {"September", 9}, {"October", 10}, {"November", 11}, {"December", 12},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::time::Month),
                                         .base = type_info_of<int64_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::time::Month),
                                  .name = "Month",
                                  .base = &enumeration};
};

namespace core::fmt {

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

// The interpreter behind every entry point: renders `format` with `args` into `stream`, then
// "\n" when `newline` is set, then flushes the stream when `flush` is set (its error is
// ignored). Returns the number of bytes the stream accepted.
int64_t wprintf(io::Stream stream, std::string_view format, std::span<const Argument> args,
                bool flush = true, bool newline = false) noexcept;

// wprintf into descriptor `fd` through a 1024-byte buffer in this call's frame, flushed before
// returning: text of up to 1024 bytes leaves in one write system call, longer text in pieces
// of 1024 bytes (a single piece longer than the buffer that arrives at an empty buffer goes out
// whole). Write errors are not reported; the count is what the descriptor accepted.
int64_t vfprintf(int32_t fd, std::string_view format, std::span<const Argument> args,
                 bool flush = true, bool newline = false) noexcept;

// wprintf appended to `b`; returns the whole text of `b` afterwards. When `b`'s allocator
// cannot grow it, the text holds what fitted.
std::string_view vsbprintf(strings::String_Builder& b, std::string_view format,
                           std::span<const Argument> args, bool newline = false) noexcept;

// vsbprintf into a new builder on the context's scratch allocator; the text lives until that
// allocator releases it.
std::string_view vtprintf(std::string_view format, std::span<const Argument> args,
                          bool newline = false) noexcept;

// printf-style calls with the arguments given directly.
template <class... Args>
int64_t fprintf(int32_t fd, std::string_view format, const Args&... args) noexcept {
  const std::array<Argument, sizeof...(Args)> list{make_argument(args)...};
  return vfprintf(fd, format, list);
}

template <class... Args>
int64_t printf(std::string_view format, const Args&... args) noexcept {
  const std::array<Argument, sizeof...(Args)> list{make_argument(args)...};
  return vfprintf(os::stdout_handle, format, list);
}

template <class... Args>
std::string_view tprintf(std::string_view format, const Args&... args) noexcept {
  const std::array<Argument, sizeof...(Args)> list{make_argument(args)...};
  return vtprintf(format, list);
}

template <class... Args>
std::string_view sbprintf(strings::String_Builder& b, std::string_view format,
                          const Args&... args) noexcept {
  const std::array<Argument, sizeof...(Args)> list{make_argument(args)...};
  return vsbprintf(b, format, list);
}

// ---------------------------------------------------------------------------------------------
// The state of one directive, and the renderings: for renderers of new types and for tests
// ---------------------------------------------------------------------------------------------

// Where the text of one call goes, and how much of it arrived. Every piece of text is one
// write: each literal run of the format, each marker and each piece of a rendering.
struct Format_Output {
  io::Stream sink;
  int64_t bytes_written = 0;  // bytes `sink` accepted in this call (see the window below)
  // When `sink` is the stream of one of these, its pieces are appended here directly, as the
  // stream's Write would append them, without the call through the stream.
  strings::String_Builder* builder = nullptr;
  bufio::Buffered_Writer* buffered_writer = nullptr;
  // The window: free storage of `builder` or `buffered_writer`, [next, limit), that pieces are
  // copied into while they fit. A piece that fits changes nothing else there is to observe (no
  // allocation, no flush), so the target's length and `bytes_written` catch up only when the
  // window closes: before any other write, and at the end of the call.
  std::byte* next = nullptr;
  std::byte* limit = nullptr;
  std::byte* opened_at = nullptr;
};

// Opens the window on the free storage of the output's builder or buffered writer (none for a
// writer with a stuck error, which must see every write).
void open_window(Format_Output& out) noexcept;

// Brings the target's length and `bytes_written` up to date and closes the window.
void close_window(Format_Output& out) noexcept;

// The state of one directive: what it asks for, and what the renderings keep while they nest.
// Each directive starts with what it asks for cleared; a rendering that changes anything else
// restores it before it returns, so the rest is as fresh as a new record.
struct Format_State {
  bool flag_minus = false;  // "-": pad on the right
  bool flag_plus = false;   // "+": a sign before values that are not negative
  bool flag_blank = false;  // " ": pad with blanks instead of zeros
  bool flag_zero = false;   // "0" (and no "-" before it); numbers are zero-filled anyway
  bool flag_sharp = false;  // "#": base prefixes, units with a blank
  bool width_given = false;
  bool precision_given = false;
  bool reporting_bad_verb = false;
  int64_t width = 0;
  int64_t precision = 0;
  Argument current_arg = {};  // the argument being rendered, for the bad-verb report
  int64_t pointer_depth = 0;
  int64_t record_depth = 0;
  std::optional<int64_t> length_limit = {};  // strings are cut to this many bytes
  Format_Output* output = nullptr;           // the call's; never null while rendering
};

// Writes `text` to the call's sink as one piece and counts what the sink accepted.
inline void write_text(Format_State& state, std::string_view text) noexcept;

// Renders `arg` with `verb`: "<nil>" when absent; with "T" the name of its type (of the type it
// names, for a type description); otherwise by its type (fmt_value).
void fmt_arg(Format_State& state, Argument arg, char32_t verb) noexcept;

// Renders `arg` by the kind of its type; `arg` must not be absent.
void fmt_value(Format_State& state, Argument arg, char32_t verb) noexcept;

// The report of a verb the current argument cannot take: "%!", the verb, "(", the type's name,
// "=", the value rendered with "v", ")"; "<nil>" for the type and value when the current
// argument is absent. A string "abc" with "d" gives "%!d(string=abc)".
void fmt_bad_verb(Format_State& state, char32_t verb) noexcept;

// `value` is a 64-bit pattern read as an integer of `bit_size` bits. Verbs: "v", "d", "i", "w"
// decimal; "b", "o", "z" (digits 0-9, a, b), "x", "X" in bases 2, 8, 12, 16; "c", "r" the
// character; "U" "U+" and upper-case hexadecimal (bad verb outside 0..0x10FFFF); "m", "M" a
// memory size ("1.50kib", "1.50KiB"). "#" adds a base prefix, "+" a sign, a precision of 0
// makes zero print as padding only; any other verb is a bad verb.
void fmt_int(Format_State& state, uint64_t value, bool is_signed, int bit_size,
             char32_t verb) noexcept;

// Writes `count` pad characters: "0", or " " with the blank flag. Nothing for count <= 0.
void fmt_write_padding(Format_State& state, int64_t count) noexcept;

// "s", "v": the bytes, blank-filled to the width ("v" quotes inside records); "q", "w": quoted
// and escaped; "x", "X": each byte in hexadecimal, blank-separated with the " " flag; any other
// verb is a bad verb. A `length_limit` cuts the text first.
void fmt_string(Format_State& state, std::string_view text, char32_t verb) noexcept;

// fmt_string of the zero-terminated `text`; null is the empty string.
void fmt_cstring(Format_State& state, const char* text, char32_t verb) noexcept;

// "t", "v", "w": "true" or "false" as a string; any other verb is a bad verb.
void fmt_bool(Format_State& state, bool value, char32_t verb) noexcept;

// "c", "r", "v": the character in UTF-8; "q", "w": quoted; any other verb renders its code as
// an unsigned 32-bit integer.
void fmt_rune(Format_State& state, char32_t r, char32_t verb) noexcept;

struct Enum_Name {
  std::string_view name;
  bool found;
};

// The first enumerator, in declaration order, whose value is that of `arg` (an enumeration).
[[nodiscard]] Enum_Name enum_value_to_string(Argument arg) noexcept;

// `arg` is an enumeration. "d", "f", "i": its integer with that verb; "s", "v", "q": its name as
// a string; "w": "." and its name; a value without a name is "%!(BAD ENUM VALUE=" value ")";
// any other verb is a bad verb.
void fmt_enum(Format_State& state, Argument arg, char32_t verb) noexcept;

// An address in upper-case hexadecimal. "p", "w": digits only ("#" adds "0x"); "v": "0x" and
// the digits; "b", "o", "d", "i", "z", "x", "X": that base (hexadecimal digits are always upper
// case); any other verb is a bad verb. Null is "0" under "p".
void fmt_pointer(Format_State& state, const void* address, char32_t verb) noexcept;

// `arg` is of a named type. Except under "w", three types have fixed forms that ignore width,
// precision and flags: Source_Code_Location "a/b(7:3)"; Time "1985-04-12 23:20:50.520000000
// +0000 UTC" (the date and clock of the second that holds the instant, the nanoseconds as the
// non-negative remainder); Duration "1h0m0s", "1.5µs", "-1s", "0s". Records print as
// "Name{field = value, ...}"; other named types as their underlying type, enumerations under
// "w" preceded by the type's name ("Month.March").
void fmt_named(Format_State& state, Argument arg, char32_t verb,
               const base::runtime::Type_Info* named) noexcept;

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
// Inline implementation
// ---------------------------------------------------------------------------------------------

namespace detail {
// write_text for a piece the window cannot take: closes it, writes the piece, and opens it again.
void write_through(Format_Output& out, std::string_view text) noexcept;
}  // namespace detail

// Pieces are small and many: one that fits the window, up to its last byte, is a copy and an
// addition. An empty piece always goes through, so that it reaches a sink that has no window: its
// size less one, unsigned, exceeds any room.
[[gnu::always_inline]] inline void write_text(Format_State& state, std::string_view text) noexcept {
  Format_Output& out = *state.output;
  if (text.size() - 1 < static_cast<size_t>(out.limit - out.next)) [[likely]] {
    strings::detail::copy_bytes(out.next, reinterpret_cast<const std::byte*>(text.data()),
                                text.size());
    out.next += text.size();
    return;
  }
  detail::write_through(out, text);
}

}  // namespace core::fmt
