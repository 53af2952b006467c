// core::os — file descriptors as streams, and the end of the process.
//
// A descriptor becomes a Stream whose state is the descriptor number itself, so making one
// costs nothing and owns nothing. Every mode is one Linux system call, never retried:
//
//   core::io::Stream out = core::os::stream_from_handle(core::os::stdout_handle);
//   core::io::write_string(out, "hello\n");  // one write(2) of 6 bytes
//
// Standard output is `stdout_handle`, not `stdout`: the C library may define `stdout` as a
// macro, and then any file that also includes <cstdio> could not name this variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/io/io.hpp"

namespace core::os {

using Handle = int32_t;
using Errno = int32_t;

inline constexpr Handle stdout_handle = 1;

// The most one write system call is asked to take: 2^30 bytes.
inline constexpr int64_t MAX_RW = int64_t{1} << 30;

struct Write_Result {
  int64_t n;    // bytes written; -1 on failure
  Errno error;  // 0, or the error number of the failed call
};

// One write system call with the first min(size, MAX_RW) bytes of `data`; a partial write is
// returned as it is. An empty span returns (0, 0) without a system call.
[[nodiscard]] Write_Result write(Handle fd, std::span<const std::byte> data) noexcept;

// The Stream of `fd`. Write is os::write, with a count of 0 reported as End_Of_Stream; Flush does
// nothing; Close, Read, Read_At, Write_At, Seek and Size are close, read, pread, pwrite, lseek and
// fstat (a negative size reads as 0), with reads also limited to MAX_RW bytes and a read of 0
// bytes reported as End_Of_Stream; Query gives every mode but Destroy, which is Unsupported. A
// failed call is reported as (0, Unknown).
[[nodiscard]] io::Stream stream_from_handle(Handle fd) noexcept;

// Ends the process with `code`: runs the runtime's clean-up under a fresh default context (the
// caller's context may already be gone), then the C library's exit. Never returns.
[[noreturn]] void exit(int code) noexcept;

}  // namespace core::os
