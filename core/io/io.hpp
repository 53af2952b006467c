// core::io — streams: one procedure and its state, answering a fixed set of modes.
//
// A Stream is anything that text can go to (a file descriptor, a buffered writer, a string
// builder). Its procedure receives the mode asked for, a byte span and, for the positioned
// modes, an offset; it answers a count and a Stream_Error. The procedures of this package call
// it for you and add what was written to an optional counter:
//
//   int64_t written = 0;
//   core::io::write_string(stream, "year ", &written);
//   core::io::write_i64(stream, -5, 10, &written);  // "year -5", written == 7
//   core::io::flush(stream);
//
// A stream without a procedure accepts nothing: writes report Unsupported, flush reports None.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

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

// As write, with the UTF-8 form of `r` (one byte below 0x80; U+FFFD for an invalid rune).
Stream_Result write_rune(Stream s, char32_t r, int64_t* n_written = nullptr) noexcept;

// One Flush call; None for a stream without a procedure.
Stream_Error flush(Stream s) noexcept;

// The modes the stream supports; empty for a stream without a procedure.
[[nodiscard]] Stream_Mode_Set query(Stream s) noexcept;

struct To_Writer_Result {
  Stream stream;
  bool ok;  // Write is among the stream's modes
};

[[nodiscard]] To_Writer_Result to_writer(Stream s) noexcept;

// `value` in `base` (2 to 32) with the digits "0123456789abcdefghijklmnopqrstuvwxyz", no padding,
// "-" before a negative value, in one write. A base outside 2..32 writes nothing: (0, None).
Stream_Result write_i64(Stream s, int64_t value, int base = 10,
                        int64_t* n_written = nullptr) noexcept;
Stream_Result write_u64(Stream s, uint64_t value, int base = 10,
                        int64_t* n_written = nullptr) noexcept;
// write_i64 of an `int`.
Stream_Result write_int(Stream s, int value, int base = 10, int64_t* n_written = nullptr) noexcept;

// `text` between two `quote` characters, escaped so that it reads back unambiguously: the quote
// and "\" get a backslash; \a \b \f \n \r \t \v stand for their control characters; other
// bytes below 0x20, 0x7F and bytes that begin no valid UTF-8 sequence are written \xHH; valid
// UTF-8 above 0x7F is copied. Runs of plain bytes go out in one write each. The result counts
// every byte written and carries the first error.
Stream_Result write_quoted_string(Stream s, std::string_view text, char quote = '"',
                                  int64_t* n_written = nullptr) noexcept;

// `r` between single quotes, escaped as write_quoted_string does with the quote "'"; a rune
// that is not valid (a surrogate, above U+10FFFF) is written \uHHHH or \UHHHHHHHH.
Stream_Result write_quoted_rune(Stream s, char32_t r, int64_t* n_written = nullptr) noexcept;

}  // namespace core::io
