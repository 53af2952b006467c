/*
 * Turns a file descriptor into a stream by packing its number into the stream's data pointer and
 * unpacking it again on each call. A request enters handle_stream_proc, which switches on the
 * mode, makes the matching system call and folds the raw return value into a count and a stream
 * error. The stream's Write goes through the free write function, which also keeps the error
 * number for direct callers. The exit function stands apart and puts the runtime's clean-up before
 * the C library's.
 */
#include "core/os/os.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/runtime/runtime.hpp"

namespace core::os {
namespace {

using io::Seek_From;
using io::Stream_Error;
using io::Stream_Mode;
using io::Stream_Result;

Handle handle_of(void* stream_data) {
  // Going through intptr_t keeps the sign: -1 widens to an all-ones pointer and narrows back to
  // -1, so an invalid descriptor still fails in the system call.
  return static_cast<Handle>(reinterpret_cast<intptr_t>(stream_data));
}

size_t capped(std::span<std::byte> p) {
  return static_cast<size_t>(std::min(std::ssize(p), MAX_RW));
}

// A system call's result as a stream result: failure is Unknown, nothing at all End_Of_Stream.
Stream_Result transfer_result(ssize_t r) {
  if (r < 0) return {0, Stream_Error::Unknown};
  return {r, r == 0 ? Stream_Error::End_Of_Stream : Stream_Error::None};
}

Stream_Result position_result(off_t r) {
  if (r < 0) return {0, Stream_Error::Unknown};
  return {r, Stream_Error::None};
}

int whence_of(Seek_From from) {
  switch (from) {
    case Seek_From::Start:
      return SEEK_SET;
    case Seek_From::Current:
      return SEEK_CUR;
    case Seek_From::End:
      return SEEK_END;
  }
  // Reached for a value outside the enum; lseek refuses -1 as a whence, so the seek ends as
  // Unknown.
  return -1;
}

Stream_Result size_of(Handle fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {0, Stream_Error::Unknown};
  return {std::max<int64_t>(info.st_size, 0), Stream_Error::None};
}

Stream_Result handle_stream_proc(void* stream_data, Stream_Mode mode, std::span<std::byte> p,
                                 int64_t offset, Seek_From whence) {
  const Handle fd = handle_of(stream_data);
  switch (mode) {
    case Stream_Mode::Write: {
      const Write_Result r = os::write(fd, p);
      // os::write reports failure as -1, but a failed stream call has count 0, so r.n is not
      // passed on.
      if (r.error != 0) return {0, Stream_Error::Unknown};
      return {r.n, r.n == 0 ? Stream_Error::End_Of_Stream : Stream_Error::None};
    }
    case Stream_Mode::Flush:
      return {0, Stream_Error::None};
    case Stream_Mode::Close:
      return {0, ::close(fd) == 0 ? Stream_Error::None : Stream_Error::Unknown};
    case Stream_Mode::Read:
      return transfer_result(::read(fd, p.data(), capped(p)));
    case Stream_Mode::Read_At:
      return transfer_result(::pread(fd, p.data(), capped(p), offset));
    case Stream_Mode::Write_At:
      return transfer_result(::pwrite(fd, p.data(), capped(p), offset));
    case Stream_Mode::Seek:
      return position_result(::lseek(fd, offset, whence_of(whence)));
    case Stream_Mode::Size:
      return size_of(fd);
    case Stream_Mode::Query:
      return {io::make_mode_set({Stream_Mode::Close, Stream_Mode::Flush, Stream_Mode::Read,
                                 Stream_Mode::Read_At, Stream_Mode::Write, Stream_Mode::Write_At,
                                 Stream_Mode::Seek, Stream_Mode::Size, Stream_Mode::Query})
                  .bits,
              Stream_Error::None};
    case Stream_Mode::Destroy:
      break;
  }
  return {0, Stream_Error::Unsupported};
}

}  // namespace

Write_Result write(Handle fd, std::span<const std::byte> data) noexcept {
  if (data.empty()) return {0, 0};
  const size_t size = static_cast<size_t>(std::min(std::ssize(data), MAX_RW));
  const ssize_t r = ::write(fd, data.data(), size);
  // errno is read at once, before another library call can overwrite it.
  if (r < 0) return {-1, errno};
  return {r, 0};
}

io::Stream stream_from_handle(Handle fd) noexcept {
  // The stream's state is the descriptor itself, not the address of anything.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return {&handle_stream_proc, reinterpret_cast<void*>(static_cast<intptr_t>(fd))};
}

void exit(int code) noexcept {
  // Must come first, as std::exit does not return; handlers registered with atexit therefore run
  // after this clean-up.
  base::runtime::_cleanup_runtime_contextless();
  std::exit(code);
}

}  // namespace core::os
