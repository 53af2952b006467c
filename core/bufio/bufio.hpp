// core::bufio — a buffered writer in front of another stream.
//
// Bytes collect in a buffer that the writer's creator supplies, and go to the target stream
// only when the buffer is full or on a flush; a piece larger than the whole buffer that arrives
// while the buffer is empty goes straight to the target. The first error of the target sticks:
// from then on the writer drops everything and reports that error, until writer_reset.
//
//   std::array<std::byte, 1024> storage{};
//   core::bufio::Buffered_Writer w;
//   core::bufio::writer_init_with_buf(w, core::os::stream_from_handle(1), storage);
//   core::io::write_string(core::bufio::writer_to_writer(w), "hello\n");  // buffered
//   core::bufio::writer_flush(w);                                        // one write(2)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/runtime/runtime.hpp"
#include "core/io/io.hpp"

namespace core::bufio {

struct Buffered_Writer {
  std::span<std::byte> buffer;
  base::runtime::Allocator buffer_allocator;  // owns `buffer`; empty when it is borrowed
  io::Stream target;
  int64_t buffered = 0;  // bytes waiting at the front of `buffer`, at most its length
  io::Stream_Error last_error = io::Stream_Error::None;  // sticky
  int64_t empty_write_limit = 0;                         // consulted by no operation here
};

// Makes `w` an empty writer in front of `target` that borrows `buffer`.
void writer_init_with_buf(Buffered_Writer& w, io::Stream target,
                          std::span<std::byte> buffer) noexcept;

// Empties `w` (dropping what was buffered), points it at `target` and clears its last error.
void writer_reset(Buffered_Writer& w, io::Stream target) noexcept;

// The writer as a Stream: Flush, Write, Destroy and Query; any other mode is (0, Unsupported).
[[nodiscard]] io::Stream writer_to_writer(Buffered_Writer& w) noexcept;

// Buffers `p`. While it does not fit the free space: a partly filled buffer is topped up and
// flushed; an empty one lets the rest go to the target in one write. Returns the bytes taken and
// None, or, once an error has stuck, the bytes taken before it and that error.
inline io::Stream_Result writer_write(Buffered_Writer& w, std::span<const std::byte> p) noexcept;

// Writes the buffered bytes to the target in one write. A stuck error is returned without
// writing; nothing buffered is None. When the target takes fewer bytes without naming an error
// the error is Short_Write. On error the unwritten tail moves to the front of the buffer and the
// error sticks.
io::Stream_Error writer_flush(Buffered_Writer& w) noexcept;

// Room in the buffer for the next bytes, to be written in place: all the free buffer when at
// least `n` bytes of it are free and no error has stuck, else an empty span and nothing changed
// (writer_write then takes them, flushing as it does). writer_commit(w, n) buffers the first `n`
// of them; together the two have the effects of writer_write with those bytes.
[[nodiscard]] inline std::span<std::byte> writer_reserve(Buffered_Writer& w, int64_t n) noexcept {
  if (n > std::ssize(w.buffer) - w.buffered || w.last_error != io::Stream_Error::None) return {};
  return w.buffer.subspan(static_cast<size_t>(w.buffered));
}

// The first `n` bytes of the room writer_reserve gave are buffered.
inline void writer_commit(Buffered_Writer& w, int64_t n) noexcept {
  w.buffered += n;
}

// writer_reserve and writer_commit, for writers that take any sink's room.
[[nodiscard]] io::Reserver writer_to_reserver(Buffered_Writer& w) noexcept;

// Free bytes in the buffer.
[[nodiscard]] int64_t writer_available(const Buffered_Writer& w) noexcept;

// Bytes waiting in the buffer.
[[nodiscard]] int64_t writer_buffered(const Buffered_Writer& w) noexcept;

// Returns `buffer` to `buffer_allocator` when it is set, then clears the record. Buffered bytes
// are dropped, not flushed.
void writer_destroy(Buffered_Writer& w) noexcept;

// ---------------------------------------------------------------------------------------------
// Inline implementation
// ---------------------------------------------------------------------------------------------

namespace detail {
// writer_write when `p` does not fit the free space or an error has stuck.
io::Stream_Result write_past_buffer(Buffered_Writer& w, std::span<const std::byte> p) noexcept;
}  // namespace detail

// A piece that fits costs a comparison and a copy, without a call.
inline io::Stream_Result writer_write(Buffered_Writer& w, std::span<const std::byte> p) noexcept {
  const int64_t n = std::ssize(p);
  if (n > std::ssize(w.buffer) - w.buffered || w.last_error != io::Stream_Error::None)
      [[unlikely]] {
    return detail::write_past_buffer(w, p);
  }
  if (n > 0) std::memcpy(w.buffer.data() + w.buffered, p.data(), static_cast<size_t>(n));
  w.buffered += n;
  return {n, io::Stream_Error::None};
}

}  // namespace core::bufio
