// core::io — streams: one procedure and its state, answering a fixed set of modes.
//
// A Stream is anything that text can go to (a file descriptor, a buffered writer, a string
// builder). Its procedure receives the mode asked for, a byte span and, for the positioned
// modes, an offset; it answers a count and a Stream_Error. The procedures of this package call
// it for you and add what was written to an optional counter:
//
//   int64_t written = 0;
//   core::io::write_string(stream, "year ", &written);
//   core::io::write_byte(stream, '5', &written);  // "year 5", written == 6
//   core::io::flush(stream);
//
// A stream without a procedure accepts nothing: writes report Unsupported, flush reports None.
#pragma once

// Every public header leads here before any C++20: an older standard meets one error naming
// the one it needs, and the missing file stops the compiler before a wall of others.
#if __cplusplus < 202002L
#error "core_time needs C++20: compile with -std=c++20 or later"
#include <core_time_needs_cpp20>
#endif

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "base/runtime/runtime.hpp"

namespace core::io {

enum class Stream_Mode : uint8_t {
  Close = 0,
  Flush = 1,
  Read = 2,
  Read_At = 3,
  Write = 4,
  Write_At = 5,
  Seek = 6,
  Size = 7,
  Destroy = 8,
  Query = 9,  // the count of the answer is the stream's Stream_Mode_Set
};

// Bit n is set when mode n is supported.
struct Stream_Mode_Set {
  int64_t bits = 0;

  [[nodiscard]] constexpr bool contains(Stream_Mode mode) const noexcept {
    return (bits >> static_cast<int>(mode)) & 1;
  }
  friend constexpr bool operator==(Stream_Mode_Set, Stream_Mode_Set) = default;
};

[[nodiscard]] constexpr Stream_Mode_Set make_mode_set(
    std::initializer_list<Stream_Mode> modes) noexcept {
  Stream_Mode_Set set;
  for (const Stream_Mode mode : modes) set.bits |= int64_t{1} << static_cast<int>(mode);
  return set;
}

enum class Stream_Error : uint8_t {
  None = 0,
  End_Of_Stream,  // nothing more can be read or written
  Short_Write,    // fewer bytes were written than given, and the target named no error
  Unknown,        // the target failed
  Unsupported,    // the stream does not do that mode
};

enum class Seek_From : uint8_t { Start, Current, End };

struct Stream_Result {
  int64_t n;  // bytes read or written; for Seek the new position, Size the size, Query the set
  Stream_Error error;
};

// For Write and Write_At the procedure only reads from `p`.
using Stream_Proc = Stream_Result (*)(void* stream_data, Stream_Mode mode, std::span<std::byte> p,
                                      int64_t offset, Seek_From whence);

struct Stream {
  Stream_Proc procedure = nullptr;  // null: a stream that accepts nothing
  void* data = nullptr;             // the stream's state, passed back to `procedure`
};

// One Write call with `p`; adds the count to `*n_written` when a counter is given.
// (0, Unsupported) for a stream without a procedure.
Stream_Result write(Stream s, std::span<const std::byte> p, int64_t* n_written = nullptr) noexcept;

// As write, with the bytes of `text`.
Stream_Result write_string(Stream s, std::string_view text, int64_t* n_written = nullptr) noexcept;

// As write, with one byte.
Stream_Result write_byte(Stream s, char b, int64_t* n_written = nullptr) noexcept;

// One Flush call; None for a stream without a procedure.
Stream_Error flush(Stream s) noexcept;

// The modes the stream supports; empty for a stream without a procedure.
[[nodiscard]] Stream_Mode_Set query(Stream s) noexcept;

struct To_Writer_Result {
  Stream stream;
  bool ok;  // Write is among the stream's modes
};

[[nodiscard]] To_Writer_Result to_writer(Stream s) noexcept;

// A sink's offer of its own storage for its next writes, so that text rendered piece by piece
// can be rendered in place. `reserve(data, n)` gives the sink's free contiguous room, where its
// next writes would put their bytes, when at least `n` bytes of it are free; otherwise an empty
// span, having changed nothing (the caller then makes the write). `commit(data, n)` takes the
// first `n` bytes written there, with every effect a write of those `n` bytes would have had.
// A sink lends room only where a write that fits has no effect but its bytes, so one commit may
// take the bytes of several writes: a caller may fill the room piece by piece, writing nothing
// else to the sink meanwhile, and commit them together. core::strings and core::bufio lend
// room; a Reserver without procedures lends none.
struct Reserver {
  std::span<std::byte> (*reserve)(void* data, int64_t n) = nullptr;
  void (*commit)(void* data, int64_t n) = nullptr;
  void* data = nullptr;
};

}  // namespace core::io

// Descriptions of the enumerations above, so that the formatter prints their names.

template <>
struct base::runtime::Type_Of<core::io::Stream_Mode> {
  static constexpr Enum_Value values[] = {
      {"Close", 0},    {"Flush", 1}, {"Read", 2}, {"Read_At", 3}, {"Write", 4},
      {"Write_At", 5}, {"Seek", 6},  {"Size", 7}, {"Destroy", 8}, {"Query", 9},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::io::Stream_Mode),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::io::Stream_Mode),
                                  .name = "Stream_Mode",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::io::Stream_Error> {
  static constexpr Enum_Value values[] = {
      {"None", 0}, {"End_Of_Stream", 1}, {"Short_Write", 2}, {"Unknown", 3}, {"Unsupported", 4},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::io::Stream_Error),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::io::Stream_Error),
                                  .name = "Stream_Error",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::io::Seek_From> {
  static constexpr Enum_Value values[] = {
      {"Start", 0},
      {"Current", 1},
      {"End", 2},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::io::Seek_From),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::io::Seek_From),
                                  .name = "Seek_From",
                                  .base = &enumeration};
};
