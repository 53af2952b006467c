// core::fmt — printf-style formatting into streams, standard output and scratch strings.
//
// A format string is copied byte for byte except for its directives. A percent directive is
// "%", flags ("+", "-", " ", "#", "0"), an optional width (digits or "*"), an optional precision
// ("." and digits or "*"), an optional argument index "[n]" (from 1) and a verb; "%%" is a
// percent sign. The index may also stand right after the flags, before a "*" or the verb
// ("%[2]v", "%[1]*d"), but not before digits or "." ("%[1]5d" is refused; "%5[1]d" is read). A
// brace directive is "{}", "{n}" (from 0) or "{n:...}" with the pieces of a percent directive
// after the colon; "{{" and "}}" are braces. Each argument carries a
// description of its C++ type (base/runtime/type_info.hpp), and the verb says how to render it.
// Arguments may be integers (not plain `char`), `char32_t` characters, `bool`, `float`,
// `double`, std::string_view, std::string, string literals, C strings, pointers, a
// `const Type_Info*`, an Argument (rendered as the one it holds), Source_Code_Location, the
// Time, Duration and Month of core::time, the Weekday and Calendar_Error of core::datetime, the
// enumerations of core::tz (described in its header); specialise base::runtime::Type_Of for more.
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
// for a verb the value does not take, "%!(NESTED TOO DEEP)" for an Argument nested 64 deep (one
// that holds itself). A width above 1000000 is bad; so is a precision above 1000000, or one that
// asks a float for more digits than 1024 bytes hold.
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
#include <span>
#include <string_view>

#include "base/runtime/runtime.hpp"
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

template <>
struct base::runtime::Type_Of<core::datetime::Weekday> {
  static constexpr Enum_Value values[] = {
      {"Monday", 1}, {"Tuesday", 2},  {"Wednesday", 3}, {"Thursday", 4},
      {"Friday", 5}, {"Saturday", 6}, {"Sunday", 7},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::datetime::Weekday),
                                         .base = type_info_of<int64_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::datetime::Weekday),
                                  .name = "Weekday",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::datetime::Calendar_Error> {
  static constexpr Enum_Value values[] = {
      {"None", 0},         {"Invalid_Year", 1},   {"Invalid_Month", 2},  {"Invalid_Day", 3},
      {"Invalid_Hour", 4}, {"Invalid_Minute", 5}, {"Invalid_Second", 6}, {"Invalid_Nano", 7},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::datetime::Calendar_Error),
                                         .base = type_info_of<int64_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::datetime::Calendar_Error),
                                  .name = "Calendar_Error",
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

}  // namespace core::fmt
