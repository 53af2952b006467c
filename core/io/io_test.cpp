/*
 * Checks the stream helpers against a recorder that logs each call, and against a default Stream
 * that has no procedure. The tests compare three views of a write: the result returned, the
 * caller's counter and what the recorder received.
 */
#include "core/io/io.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/stream_testing.hpp"

namespace core::io {
namespace {

using test_support::Recording_Stream;

TEST(Write, CallsTheProcedureOnceAndAddsToTheCounter) {
  Recording_Stream out;
  // Starting at 10 rather than 0 shows that the count is added, not assigned: 10 + 5 = 15.
  int64_t counter = 10;
  const Stream_Result r = write_string(out.stream(), "hello", &counter);
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.error, Stream_Error::None);
  EXPECT_EQ(counter, 15);
  EXPECT_EQ(out.writes, std::vector<int64_t>{5});

  // From here the recorder takes 2 bytes of each write and reports an error with them, so count
  // and error must both come back.
  out.accept_per_write = 2;
  out.write_error = Stream_Error::Short_Write;
  const Stream_Result partial = write_string(out.stream(), "abc", &counter);
  EXPECT_EQ(partial.n, 2);
  EXPECT_EQ(partial.error, Stream_Error::Short_Write);
  EXPECT_EQ(counter, 17);
  EXPECT_EQ(out.text, "helloab");
}

TEST(Write, AStreamWithoutProcedureAcceptsNothing) {
  int64_t counter = 0;
  // write returns before it reaches the counter, which therefore stays 0.
  EXPECT_EQ(write_string(Stream{}, "x", &counter).error, Stream_Error::Unsupported);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(flush(Stream{}), Stream_Error::None);
  EXPECT_EQ(query(Stream{}), Stream_Mode_Set{});
  EXPECT_FALSE(to_writer(Stream{}).ok);
}

TEST(Write, BytesAndStrings) {
  Recording_Stream out;
  int64_t counter = 0;
  write_byte(out.stream(), 'x', &counter);
  write_string(out.stream(), "yz", &counter);
  EXPECT_EQ(out.text, "xyz");
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(out.writes, (std::vector<int64_t>{1, 2}));
}

TEST(Query, ReportsTheModeSetAndWhetherTheStreamWrites) {
  Recording_Stream out;
  const Stream_Mode_Set modes = query(out.stream());
  EXPECT_TRUE(modes.contains(Stream_Mode::Write));
  EXPECT_TRUE(modes.contains(Stream_Mode::Flush));
  EXPECT_FALSE(modes.contains(Stream_Mode::Read));
  const auto [writer, ok] = to_writer(out.stream());
  EXPECT_TRUE(ok);
  // to_writer hands back the same stream, so its data still points at the recorder.
  EXPECT_EQ(writer.data, &out);
  EXPECT_EQ(flush(out.stream()), Stream_Error::None);
  EXPECT_EQ(out.flushes, 1);
}

}  // namespace
}  // namespace core::io
