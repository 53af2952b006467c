/*
 * Holds written bytes in a buffer and passes them to a target stream when the buffer fills or is
 * flushed. Writes too big for the free space go through detail::write_past_buffer, which fills and
 * flushes the buffer or, when it is empty, writes straight to the target. The first error stays in
 * last_error and stops further output until writer_reset or a new initialisation. The stream and
 * reserver adapters hold a pointer to the writer, so it must stay in place while they are used.
 */
#include "core/bufio/bufio.hpp"

#include <algorithm>
#include <cstring>

namespace core::bufio {
namespace {

using io::Seek_From;
using io::Stream_Error;
using io::Stream_Mode;
using io::Stream_Result;

Stream_Result writer_proc(void* stream_data, Stream_Mode mode, std::span<std::byte> p, int64_t,
                          Seek_From) {
  auto& w = *static_cast<Buffered_Writer*>(stream_data);
  switch (mode) {
    case Stream_Mode::Flush:
      return {0, writer_flush(w)};
    case Stream_Mode::Write:
      return writer_write(w, p);
    case Stream_Mode::Destroy:
      writer_destroy(w);
      return {0, Stream_Error::None};
    case Stream_Mode::Query:
      // The set of supported modes travels as bits in the result's count field.
      return {io::make_mode_set({Stream_Mode::Flush, Stream_Mode::Write, Stream_Mode::Destroy,
                                 Stream_Mode::Query})
                  .bits,
              Stream_Error::None};
    default:
      return {0, Stream_Error::Unsupported};
  }
}

// Copies as much of `p` as fits after the buffered bytes; returns how much.
int64_t buffer_some(Buffered_Writer& w, std::span<const std::byte> p) {
  const int64_t n = std::min(std::ssize(p), writer_available(w));
  // The guard avoids calling memcpy with the null pointers that empty spans may hold.
  if (n > 0) std::memcpy(w.buffer.data() + w.buffered, p.data(), static_cast<size_t>(n));
  w.buffered += n;
  return n;
}

std::span<std::byte> reserve_proc(void* data, int64_t n) {
  return writer_reserve(*static_cast<Buffered_Writer*>(data), n);
}

void commit_proc(void* data, int64_t n) {
  writer_commit(*static_cast<Buffered_Writer*>(data), n);
}

}  // namespace

void writer_init_with_buf(Buffered_Writer& w, io::Stream target,
                          std::span<std::byte> buffer) noexcept {
  // Drops whatever w held before, neither flushing nor freeing it.
  w = Buffered_Writer{};
  w.buffer = buffer;
  w.target = target;
}

// Discards unflushed bytes and the stored error but keeps the buffer, so the writer can serve
// another target.
void writer_reset(Buffered_Writer& w, io::Stream target) noexcept {
  w.target = target;
  w.buffered = 0;
  w.last_error = Stream_Error::None;
}

io::Stream writer_to_writer(Buffered_Writer& w) noexcept {
  return {&writer_proc, &w};
}

io::Reserver writer_to_reserver(Buffered_Writer& w) noexcept {
  return {&reserve_proc, &commit_proc, &w};
}

// With 5 of 8 bytes held and 20 to write, 3 are copied and flushed, then 17 go directly. If the
// target takes 10, the last 7 are buffered and 20 is returned: the count includes bytes the target
// has not yet received.
Stream_Result detail::write_past_buffer(Buffered_Writer& w, std::span<const std::byte> p) noexcept {
  int64_t n = 0;
  while (std::ssize(p) > writer_available(w) && w.last_error == Stream_Error::None) {
    int64_t m;
    if (w.buffered > 0) {
      m = buffer_some(w, p);
      // The result can be ignored because a failure is kept in last_error, which the loop
      // condition tests.
      writer_flush(w);
    } else {
      const Stream_Result direct = io::write(w.target, p);
      m = std::clamp<int64_t>(direct.n, 0, std::ssize(p));
      // A target that takes nothing and names no error would keep this loop going forever.
      w.last_error =
          (m == 0 && direct.error == Stream_Error::None) ? Stream_Error::Short_Write : direct.error;
    }
    n += m;
    p = p.subspan(static_cast<size_t>(m));
  }
  if (w.last_error != Stream_Error::None) return {n, w.last_error};
  return {n + buffer_some(w, p), Stream_Error::None};
}

Stream_Error writer_flush(Buffered_Writer& w) noexcept {
  if (w.last_error != Stream_Error::None) return w.last_error;
  if (w.buffered == 0) return Stream_Error::None;
  const std::span<const std::byte> pending = w.buffer.first(static_cast<size_t>(w.buffered));
  const Stream_Result r = io::write(w.target, pending);
  // The clamp keeps a target's out-of-range count from corrupting the buffer arithmetic below.
  const int64_t written = std::clamp<int64_t>(r.n, 0, w.buffered);
  Stream_Error error = r.error;
  if (written < w.buffered && error == Stream_Error::None) error = Stream_Error::Short_Write;
  if (error == Stream_Error::None) {
    w.buffered = 0;
    return Stream_Error::None;
  }
  if (written > 0) {
    // Moves the unsent tail to the front so order is kept: 5 of 8 written leaves 3. The ranges may
    // overlap, hence memmove.
    std::memmove(w.buffer.data(), w.buffer.data() + written,
                 static_cast<size_t>(w.buffered - written));
  }
  w.buffered -= written;
  w.last_error = error;
  return error;
}

int64_t writer_available(const Buffered_Writer& w) noexcept {
  return std::ssize(w.buffer) - w.buffered;
}

int64_t writer_buffered(const Buffered_Writer& w) noexcept {
  return w.buffered;
}

// Does not flush, so pending bytes are lost unless writer_flush is called first. The buffer is
// freed only when an allocator procedure is set.
void writer_destroy(Buffered_Writer& w) noexcept {
  if (w.buffer_allocator.procedure != nullptr && w.buffer.data() != nullptr) {
    w.buffer_allocator.procedure(w.buffer_allocator.data, base::runtime::Allocator_Mode::Free, 0, 0,
                                 w.buffer.data(), std::ssize(w.buffer),
                                 base::runtime::Source_Code_Location::current());
  }
  w = Buffered_Writer{};
}

}  // namespace core::bufio
