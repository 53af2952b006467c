// The writes a sink receives: one per literal run, one per piece of a rendering, in order, and
// the same effects where the sink lends room for the pieces to be written in place.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bufio/bufio.hpp"
#include "core/fmt/args_testing.hpp"
#include "core/fmt/fmt.hpp"
#include "core/fmt/internal.hpp"
#include "core/io/stream_testing.hpp"

namespace core::fmt {
namespace {

using base::runtime::Source_Code_Location;
using io::test_support::Recording_Stream;
using test_support::Args;
using Pieces = std::vector<std::string>;

struct Pieces_Case {
  std::string_view format;
  Args args;
  Pieces expected;
};

TEST(SinkWrites, OnePerLiteralRunAndPerRenderedPiece) {
  const Pieces_Case cases[] = {
      {"plain text", Args{}, {"plain text"}},
      {"abcde{{fghij", Args{}, {"abcde", "{", "fghij"}},
      {"a}b}}c%%", Args{}, {"a", "}", "b", "}", "c", "%"}},
      {"x=%v s=%5s!", Args{42, "abc"}, {"x=", "42", " s=", "  ", "abc", "!"}},
      {"%4d|%-4d|%4d", Args{5, 5, -5}, {"000", "5", "|", "5", "000", "|", "-", "00", "5"}},
      {"%2d%2d", Args{12, int8_t{1}}, {"12", "0", "1"}},
      {"%v", Args{Source_Code_Location{"a/b", 7, 3, "f"}}, {"a/b", "(", "7", ":", "3", ")"}},
      {"%v", Args{time::Duration{1500}}, {"1.5\xC2\xB5s"}},
      {"%q", Args{"a\nb"}, {"\"", "a", "\\n", "b", "\""}},
      {"100%", Args{}, {"100", "%!(NO VERB)"}},
      {"%d", Args{"abc"}, {"%!", "d", "(", "string", "=", "abc", ")"}},
      {"{x}", Args{7}, {"%!(BAD ARGUMENT NUMBER ", "x", ")", "7"}},
      {"%*d",
       Args{"w", 1},
       {"%!(BAD WIDTH)", "%!", "d", "(", "string", "=", "w", ")", "%!(EXTRA ", "1", ")"}},
      {"%v", Args{1, 2, 3}, {"1", "%!(EXTRA ", "2", ", ", "3", ")"}},
      {"%v", Args{time::Month{13}}, {"%!(BAD ENUM VALUE=", "13", ")"}},
      {"{0", Args{1}, {"%!(MISSING CLOSE BRACE)"}},
  };
  for (const Pieces_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.format << '"');
    Recording_Stream out;
    const int64_t n = wprintf(out.stream(), c.format, c.args.list());
    EXPECT_EQ(out.pieces, c.expected);
    EXPECT_EQ(n, std::ssize(out.text));
  }
}

TEST(SinkWrites, TheNewlineIsAPieceAfterEverything) {
  Recording_Stream out;
  wprintf(out.stream(), "%v", Args{1, 2}.list(), true, true);
  EXPECT_EQ(out.pieces, (Pieces{"1", "%!(EXTRA ", "2", ")", "\n"}));
  EXPECT_EQ(out.flushes, 1);
}

// A stream that takes only a few bytes of each write: every piece is offered whole, and the
// count is what it took.
TEST(SinkWrites, AStreamThatTakesAFewBytesPerWriteGetsTheStartOfEachPiece) {
  Recording_Stream out;
  out.accept_per_write = 3;
  EXPECT_EQ(wprintf(out.stream(), "abcdef{{ghijkl", {}), 7);
  EXPECT_EQ(out.text, "abc{ghi");
  EXPECT_EQ(out.writes, (std::vector<int64_t>{6, 1, 6}));
}

// What a buffered writer passes on to its target, and the count, for one rendering.
struct Passed_On {
  Pieces pieces;
  int64_t count;
  int64_t left_buffered;

  bool operator==(const Passed_On&) const = default;
};

Passed_On through_buffered_writer(std::string_view format, const Args& args, bool stuck) {
  Recording_Stream target;
  std::array<std::byte, 8> buffer;
  bufio::Buffered_Writer w;
  bufio::writer_init_with_buf(w, target.stream(), buffer);
  if (stuck) w.last_error = io::Stream_Error::Short_Write;
  Output output{bufio::writer_to_writer(w), bufio::writer_to_reserver(w)};
  interpret(output, format, args.list(), false);
  return {target.pieces, output.bytes_written, w.buffered};
}

// Written in the buffer's room or through the writer's stream, the pieces reach the target at the
// moments plain writes would send them; a writer whose error stuck takes nothing.
TEST(SinkWrites, ABufferedWriterPassesOnWhatPlainWritesWould) {
  const Pieces_Case cases[] = {
      {"abc", Args{}, {}},
      {"abcdefgh", Args{}, {}},
      {"abcdefghi", Args{}, {"abcdefghi"}},
      {"ab%5dcd%v!",
       Args{42, "longer than the buffer"},
       {"ab00042c", "dlonger ", "than the buffer"}},
      {"%v|%v|%v", Args{1234567, 89, 5}, {"1234567|"}},  // "89|5" waits in the buffer
  };
  for (const Pieces_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.format << '"');
    const Passed_On passed = through_buffered_writer(c.format, c.args, false);
    EXPECT_EQ(passed.pieces, c.expected);
    int64_t total = 0;
    for (const std::string& piece : passed.pieces) total += std::ssize(piece);
    EXPECT_EQ(passed.count, total + passed.left_buffered);
    EXPECT_EQ(through_buffered_writer(c.format, c.args, true), (Passed_On{{}, 0, 0}));
  }
}

// A target that takes a few bytes of each write: the writer's error sticks at the first short
// flush, and the count is what the writer took before it.
TEST(SinkWrites, ABufferedWriterStopsTakingAtAShortWrite) {
  Recording_Stream target;
  target.accept_per_write = 3;
  std::array<std::byte, 8> buffer;
  bufio::Buffered_Writer w;
  bufio::writer_init_with_buf(w, target.stream(), buffer);
  Output output{bufio::writer_to_writer(w), bufio::writer_to_reserver(w)};
  interpret(output, "abcdef%vghij%v", Args{12, 34}.list(), false);
  EXPECT_EQ(target.pieces, Pieces{"abcdef12"});
  EXPECT_EQ(target.text, "abc");
  EXPECT_EQ(w.last_error, io::Stream_Error::Short_Write);
  EXPECT_EQ(output.bytes_written, 8);
}

// Serves requests up to `limit` bytes from the heap and refuses larger ones.
struct Refusing_Allocator {
  int64_t limit;

  base::runtime::Allocator allocator() { return {&procedure, this}; }

  static base::runtime::Allocator_Result procedure(void* data, base::runtime::Allocator_Mode mode,
                                                   int64_t size, int64_t alignment,
                                                   void* old_memory, int64_t old_size,
                                                   Source_Code_Location location) {
    if (size > static_cast<Refusing_Allocator*>(data)->limit) {
      return {{}, base::runtime::Allocator_Error::Out_Of_Memory};
    }
    const base::runtime::Allocator heap = base::runtime::heap_allocator();
    return heap.procedure(heap.data, mode, size, alignment, old_memory, old_size, location);
  }
};

struct Builder_Case {
  int64_t limit;
  std::string_view format;
  Args args;
  std::string_view text;
  int64_t capacity;
};

// The builder grows to 2 × capacity + max(8, appended) for each piece that does not fit; a
// refused growth drops that piece and the text keeps what fitted.
TEST(SinkWrites, ABuilderGrowsPieceByPieceAndKeepsWhatFitted) {
  const Builder_Case cases[] = {
      {1 << 20, "abcde{{fghij", Args{}, "abcde{fghij", 24},  // 8, then 2 × 8 + 8
      {1 << 20, "abcdefghij", Args{}, "abcdefghij", 10},
      {16, "abcdefghij{{klmnopqrst", Args{}, "abcdefghij", 10},
      {16, "abc%vdef", Args{std::string(20, 'x')}, "abcxxxxx", 8},  // the piece that fills it
      {16, "%4d|", Args{5}, "0005|", 8},
      {0, "abc", Args{}, "", 0},
  };
  for (const Builder_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.format << "\" limit " << c.limit);
    Refusing_Allocator refusing{c.limit};
    strings::String_Builder b;
    strings::builder_init_none(b, refusing.allocator());
    EXPECT_EQ(vsbprintf(b, c.format, c.args.list()), c.text);
    EXPECT_EQ(b.capacity, c.capacity);
    strings::builder_destroy(b);
  }
}

}  // namespace
}  // namespace core::fmt
