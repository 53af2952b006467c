/*
 * Checks descriptor writes, the stream built on them and process exit against the real kernel.
 * Pipe tests write into one end and read the other back, descriptor -1 provokes calls that must
 * fail, and an in-memory file serves the modes that need a position. The file test is one sequence
 * whose later steps rely on the size and position left by earlier ones. The exit test runs in a
 * child process and is judged by its exit code and standard error.
 */
#include "core/os/os.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/runtime/runtime.hpp"

namespace core::os {
namespace {

using io::Seek_From;
using io::Stream_Error;
using io::Stream_Mode;

std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span{text.data(), text.size()});
}

// Both ends of a pipe, closed at the end of the test.
struct Pipe_Fixture : ::testing::Test {
  // Set to -1 until pipe succeeds: TearDown also runs after a failed SetUp, and closing -1 just
  // fails with EBADF instead of closing some unrelated descriptor.
  std::array<int, 2> fds{-1, -1};
  void SetUp() override { ASSERT_EQ(::pipe(fds.data()), 0); }
  void TearDown() override {
    for (const int fd : fds) ::close(fd);
  }
  std::string drain(size_t size) {
    std::string text(size, '\0');
    // One read takes what the pipe holds, up to `size`; with the write end still open it would
    // block on an empty pipe, so a test must write first.
    const ssize_t n = ::read(fds[0], text.data(), size);
    text.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return text;
  }
};

TEST_F(Pipe_Fixture, WriteMakesOneSystemCall) {
  const Write_Result r = os::write(fds[1], bytes_of("hello"));
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(drain(16), "hello");
}

TEST(Write, AnEmptySpanMakesNoSystemCall) {
  // A call on a descriptor that does not exist would fail with EBADF.
  const Write_Result r = os::write(-1, {});
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.error, 0);
}

TEST(Write, AFailedCallReportsMinusOneAndTheErrorNumber) {
  const Write_Result r = os::write(-1, bytes_of("x"));
  EXPECT_EQ(r.n, -1);
  EXPECT_EQ(r.error, EBADF);
}

TEST_F(Pipe_Fixture, TheStreamWritesAndFlushesNothing) {
  const io::Stream out = stream_from_handle(fds[1]);
  int64_t counter = 0;
  EXPECT_EQ(io::write_string(out, "abc", &counter).error, Stream_Error::None);
  EXPECT_EQ(io::flush(out), Stream_Error::None);
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(drain(16), "abc");
}

TEST(HandleStream, AFailedWriteIsUnknownWithCountZero) {
  const io::Stream_Result r = io::write_string(stream_from_handle(-1), "abc");
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.error, Stream_Error::Unknown);
}

TEST(HandleStream, AnswersEveryModeButDestroy) {
  const io::Stream_Mode_Set modes = io::query(stream_from_handle(1));
  for (int m = 0; m <= static_cast<int>(Stream_Mode::Query); ++m) {
    const auto mode = static_cast<Stream_Mode>(m);
    EXPECT_EQ(modes.contains(mode), mode != Stream_Mode::Destroy) << m;
  }
  const io::Stream s = stream_from_handle(1);
  EXPECT_EQ(s.procedure(s.data, Stream_Mode::Destroy, {}, 0, Seek_From::Start).error,
            Stream_Error::Unsupported);
}

// The positioned modes on an in-memory file.
TEST(HandleStream, ReadsSeeksAndSizesAFile) {
  const int fd = ::memfd_create("os_test", 0);
  ASSERT_GE(fd, 0);
  const io::Stream file = stream_from_handle(fd);
  const auto call = [&](Stream_Mode mode, std::span<std::byte> p, int64_t offset = 0,
                        Seek_From whence = Seek_From::Start) {
    return file.procedure(file.data, mode, p, offset, whence);
  };
  std::string text = "0123456789";
  const std::span<std::byte> whole = std::as_writable_bytes(std::span{text});
  // Ten bytes at offset 5 make a 15-byte file with a gap of five zero bytes in front; the file
  // position stays at 0.
  EXPECT_EQ(call(Stream_Mode::Write_At, whole, 5).n, 10);
  EXPECT_EQ(call(Stream_Mode::Size, {}).n, 15);
  // 15 - 3 = 12, which is text index 7, so the next read finds three bytes for its eight-byte
  // buffer.
  EXPECT_EQ(call(Stream_Mode::Seek, {}, -3, Seek_From::End).n, 12);

  std::array<std::byte, 8> got{};
  EXPECT_EQ(call(Stream_Mode::Read, got).n, 3);  // "789"
  EXPECT_EQ(static_cast<char>(got[0]), '7');
  const io::Stream_Result end = call(Stream_Mode::Read, got);
  EXPECT_EQ(end.n, 0);
  EXPECT_EQ(end.error, Stream_Error::End_Of_Stream);
  // Offset 6 is text index 1. Reading there works although the file position is at the end, since
  // pread does not use it.
  EXPECT_EQ(call(Stream_Mode::Read_At, std::span{got}.first(2), 6).n, 2);  // "12"
  EXPECT_EQ(static_cast<char>(got[1]), '2');
  EXPECT_EQ(call(Stream_Mode::Seek, {}, -1, Seek_From::Start).error, Stream_Error::Unknown);

  EXPECT_EQ(call(Stream_Mode::Close, {}).error, Stream_Error::None);
  EXPECT_EQ(call(Stream_Mode::Size, {}).error, Stream_Error::Unknown);  // closed now
}

TEST(ExitDeathTest, RunsTheCleanUpThenEndsWithTheCode) {
  const auto allocate_scratch_then_exit = [] {
    // Takes scratch memory first, so that the clean-up has a block to release.
    const base::runtime::Allocator scratch = base::runtime::context().temp_allocator;
    scratch.procedure(scratch.data, base::runtime::Allocator_Mode::Alloc, 10, 1, nullptr, 0,
                      base::runtime::Source_Code_Location::current());
    // Runs inside the C library's exit, after os::exit's clean-up.
    std::atexit([] {
      if (base::runtime::global_default_temp_allocator_data.current_block == nullptr) {
        const std::string_view note = "scratch arena released\n";
        (void)!::write(2, note.data(), note.size());
      }
    });
    os::exit(3);
  };
  // The pattern is matched against the child's standard error, which is why the handler writes its
  // note to descriptor 2; a missing note fails the test even if the code is 3.
  EXPECT_EXIT(allocate_scratch_then_exit(), ::testing::ExitedWithCode(3), "scratch arena released");
}

}  // namespace
}  // namespace core::os
