// The interpreter: directives, argument selection, markers, and the entry points' destinations.
#include "core/fmt/fmt.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fmt/args_testing.hpp"
#include "core/fmt/internal.hpp"
#include "core/io/stream_testing.hpp"

namespace core::fmt {
namespace {

using test_support::Absent;
using test_support::Args;
using test_support::format_text;

// One row of a table test. `expected` is the whole output, markers and surplus report included, so
// text that should not be there fails the row as well.
struct Format_Case {
  std::string_view format;
  Args args;
  std::string expected;
};

// Renders each row in a call of its own, so no argument position or directive state passes from
// one row to the next. The trace names the format of a failing row, and EXPECT_EQ lets the rows
// after it still run.
void expect_all(std::span<const Format_Case> cases) {
  for (const Format_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.format << '"');
    EXPECT_EQ(format_text(c.format, c.args), c.expected);
  }
}

// A "%%" may carry a width, which is read and dropped: "%5%" gives a single "%" without padding. A
// "}" that closes nothing is copied as it stands, so "}" and "}}" render alike.
TEST(Interpreter, CopiesLiteralTextAndEscapedBraces) {
  const Format_Case cases[] = {
      {"", Args{}, ""},
      {"plain text", Args{}, "plain text"},
      {"%%", Args{}, "%"},
      {"%5%", Args{}, "%"},
      {"100%%", Args{}, "100%"},
      {"{{", Args{}, "{"},
      {"}}", Args{}, "}"},
      {"}", Args{}, "}"},
      {"a}b{{c}}", Args{}, "a}b{c}"},
  };
  expect_all(cases);
}

// Literal runs of any length around a directive and an escaped brace.
TEST(Interpreter, CopiesLiteralTextOfAnyLength) {
  // The lengths put piece boundaries on both sides of 512 bytes. With 500 before, "00042" ends at
  // 505; a tail of 6 ends at 511, so the brace is byte 512, and a tail of 7 fills 512 exactly, so
  // the brace is the first byte beyond.
  for (const size_t before : {0, 1, 500, 511, 512, 513, 1500}) {
    for (const size_t after : {0, 1, 6, 7, 600}) {
      SCOPED_TRACE(testing::Message() << before << " bytes before, " << after << " after");
      const std::string head(before, 'a');
      const std::string tail(after, 'b');
      EXPECT_EQ(format_text(head + "%5d" + tail + "}}" + tail, Args{42}),
                head + "00042" + tail + "}" + tail);
    }
  }
}

// Digits after literal text of every length around a builder's doublings.
TEST(Interpreter, WritesDecimalsAfterLiteralTextOfAnyLength) {
  // The directives write 24 bytes: 20 for INT64_MIN with its sign, 1 for "|" and 3 for "007". At
  // 488 the text ends exactly at 512, at 512 it starts there, and the lengths between put the
  // boundary after each byte of it in turn.
  for (size_t before = 512 - 24; before <= 512; ++before) {
    SCOPED_TRACE(testing::Message() << before << " bytes before");
    const std::string head(before, 'a');
    EXPECT_EQ(format_text(head + "%v|%3d", Args{INT64_MIN, 7}), head + "-9223372036854775808|007");
  }
}

// Both directive styles share one argument position, and an explicit index moves it: "{1}{}" takes
// "b" and goes on to "c". A precision does not fill an integer with zeros, so "%.*d" with 3 and 42
// stays "42".
TEST(Interpreter, SelectsArgumentsInOrderAndByIndex) {
  const Format_Case cases[] = {
      {"%v and %v", Args{1, "two"}, "1 and two"},
      {"%[2]v %[1]v", Args{"a", "b"}, "b a"},
      {"%[2]v %[1]v", Args{"a", "b", "c"}, "b a"},  // an index turns off the surplus report
      {"{1} {0}", Args{"a", "b"}, "b a"},
      {"{1} {0}", Args{"a", "b", "c"}, "b a"},
      {"{} {}", Args{"a", "b"}, "a b"},
      {"%[1]d %d", Args{1, 2, 3}, "1 2"},  // counting goes on after an index
      {"{1}{}", Args{"a", "b", "c"}, "bc"},
      {"%[2]*[1]d", Args{5, 3}, "005"},  // width from argument 2, value from argument 1
      {"%*d", Args{5, 42}, "00042"},
      {"%*d", Args{-5, 42}, "42000"},  // a negative width pads on the right
      {"%.*d", Args{3, 42}, "42"},
      {"{:d}", Args{5}, "5"},
      {"{0:x}", Args{255}, "ff"},
      {"{0:5}", Args{255}, "%!(MISSING CLOSE BRACE)"},  // "}" is taken as the verb
      {"{0:5v}", Args{255}, "00255"},
      {"%v", Args{Argument{}}, "<nil>"},
  };
  expect_all(cases);
}

// A "*" whose argument is no integer leaves that argument unused: in "%*d" with "x" and 42 the
// verb then takes "x", and 42 is surplus. A "*" that reads an integer uses it up even when the
// number is refused: "%.*d" with -1 and 42 still renders 42. In "{0x}" the "x" is swallowed with
// the marker, and the "}" after it is copied as text.
TEST(Interpreter, MarksMalformedDirectivesAndGoesOn) {
  const Format_Case cases[] = {
      {"100%", Args{}, "100%!(NO VERB)"},
      {"%-+ #0", Args{1}, "%!(NO VERB)%!(EXTRA +1)"},  // the flags apply to the report
      {"%v", Args{}, "%!(MISSING ARGUMENT)"},
      {"%v %v", Args{1}, "1 %!(MISSING ARGUMENT)"},
      // An index far past the end, then text and a plain directive that find no argument.
      {"{999999999999999999} %v", Args{1}, "%!(MISSING ARGUMENT) %!(MISSING ARGUMENT)"},
      {"%[0]v", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"%[2]v", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"%[x]v", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"%[1x]v", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"%[1]5d", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"%[1].2d", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"%[1]*d", Args{3, 1}, "001"},  // a "*" width after the index is fine
      {"%5[1]d", Args{1}, "00001"},   // the index after the width
      {"%5.[2]d", Args{1, 2}, "00002"},
      {"%4.d", Args{5}, "0005"},  // a lone "." sets no precision
      {"%.v", Args{"text"}, "text"},
      {"%*d", Args{"x", 42}, "%!(BAD WIDTH)%!d(string=x)%!(EXTRA 42)"},
      {"%.*d", Args{-1, 42}, "%!(BAD PRECISION)42"},
      {"%.*d", Args{"x", 42}, "%!(BAD PRECISION)%!d(string=x)%!(EXTRA 42)"},
      {"%*d", Args{}, "%!(MISSING ARGUMENT)"},  // a missing "*" argument reads as 0
      {"{x}", Args{7}, "%!(BAD ARGUMENT NUMBER x)7"},
      {"{x:d}", Args{7}, "%!(BAD ARGUMENT NUMBER x)7"},
      {"{0", Args{1}, "%!(MISSING CLOSE BRACE)"},
      {"{0x}", Args{1}, "%!(MISSING CLOSE BRACE)}"},
      {"{:", Args{1}, "%!(NO VERB)%!(EXTRA 1)"},
      {"{5}", Args{1}, "%!(MISSING ARGUMENT)"},
      {"%!", Args{1}, "%!!(int=1)"},
      {"%\xFF", Args{1}, "%!\xEF\xBF\xBD(int=1)"},  // an invalid verb byte reads as U+FFFD
      {"%\xC2\xB5", Args{1}, "%!\xC2\xB5(int=1)"},
  };
  expect_all(cases);
}

// 1000000 is the last width accepted, hence 999999 zeros and the digit. 1000001 from a "*" is read
// and then refused, so 5 is still the value; UINT64_MAX has no signed 64-bit view, so it stays
// unused and becomes the value itself. A brace index of INT64_MAX can be read but finds no
// argument, while one too large for 64 bits is a bad number. The "*" case at INT64_MAX also needs
// the position not to be advanced past the end, where adding 1 would overflow.
TEST(Interpreter, RefusesWidthsPrecisionsAndIndexesBeyondTheLimits) {
  const Format_Case cases[] = {
      {"%1000000d", Args{5}, std::string(999999, '0') + "5"},
      {"%1000001d", Args{5}, "%!(BAD WIDTH)5"},
      {"%99999999999999999999d", Args{5}, "%!(BAD WIDTH)5"},
      {"%*d", Args{1000001, 5}, "%!(BAD WIDTH)5"},
      {"%*d", Args{INT64_MIN, 5}, "%!(BAD WIDTH)5"},
      {"%*d", Args{UINT64_MAX, 5}, "%!(BAD WIDTH)18446744073709551615%!(EXTRA 5)"},
      {"%.1000001d", Args{5}, "%!(BAD PRECISION)5"},
      {"%.99999999999999999999d", Args{5}, "%!(BAD PRECISION)5"},
      {"%[99999999999999999999]v", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"{99999999999999999999}", Args{1}, "%!(BAD ARGUMENT NUMBER)"},
      {"{9223372036854775807}", Args{1}, "%!(MISSING ARGUMENT)"},
      {"{9223372036854775807:*d}", Args{1}, "%!(MISSING ARGUMENT)"},
  };
  expect_all(cases);
}

// The sign counts towards the width: -5 takes two characters, which leaves 298 zeros. They go on
// the right under "-", and only the blank flag turns the filling into blanks.
TEST(Interpreter, PadsBeyondTheDigitBufferByWritingThePaddingDirectly) {
  EXPECT_EQ(format_text("%300d", Args{5}), std::string(299, '0') + "5");
  EXPECT_EQ(format_text("%-300d", Args{-5}), "-5" + std::string(298, '0'));
  EXPECT_EQ(format_text("% 300d", Args{5}), std::string(299, ' ') + "5");
  EXPECT_EQ(format_text("%300.300d", Args{5}), std::string(299, '0') + "5");
}

// The report renders the surplus with the flags and width of a directive that ends the format, so
// "%5d" shows the 2 as "00002". An explicit index turns the report off even when the index is
// unusable: "%[5]v" leaves its own marker and nothing more.
TEST(Interpreter, ReportsSurplusArgumentsWithTheLastDirectivesState) {
  const Format_Case cases[] = {
      {"%v", Args{1, 2, 3}, "1%!(EXTRA 2, 3)"},
      {"%v", Args{1, Absent{}, 3}, "1%!(EXTRA <nil>, 3)"},
      {"", Args{"a"}, "%!(EXTRA a)"},
      {"%5d", Args{1, 2}, "00001%!(EXTRA 00002)"},
      {"%5d.", Args{1, 2}, "00001.%!(EXTRA 2)"},      // literal text last: a fresh state
      {"%5d%v", Args{1, 2, 3}, "000012%!(EXTRA 3)"},  // each directive starts afresh
      {"%5d%s", Args{1, "ab"}, "00001ab"},
      {"%[1]v", Args{1, 2}, "1"},
      {"%[5]v", Args{1, 2}, "%!(BAD ARGUMENT NUMBER)"},
  };
  expect_all(cases);
}

TEST(Interpreter, AddsTheNewlineAfterEverything) {
  strings::String_Builder b;
  // The builder draws on scratch memory, which is released as a whole, so the test does not
  // destroy it.
  strings::builder_init_none(b, base::runtime::context().temp_allocator);
  const Args args{1, 2};
  EXPECT_EQ(vsbprintf(b, "%v", args.list(), true), "1%!(EXTRA 2)\n");
}

// The count is in bytes accepted: 4 for "x=42", 3 for " s=", 5 for the blank-filled "  abc" and 1
// for "!" make 13. The stream is flushed once because `flush` is true by default.
TEST(Interpreter, CountsWhatTheSinkAccepted) {
  io::test_support::Recording_Stream out;
  const Args args{42, "abc"};
  EXPECT_EQ(wprintf(out.stream(), "x=%v s=%5s!", args.list()), 13);
  EXPECT_EQ(out.text, "x=42 s=  abc!");
  EXPECT_EQ(out.flushes, 1);

  // A sink that takes one byte per write separates bytes accepted from bytes offered: "abc", "42"
  // and "def" offer 8 and leave 3. Only the first argument is passed, as a surplus one would add
  // the pieces of its report to the count.
  io::test_support::Recording_Stream refusing;
  refusing.accept_per_write = 1;
  // Each piece is offered in its own write, and each gives its first byte.
  EXPECT_EQ(wprintf(refusing.stream(), "abc%vdef", args.list().first(1), false), 3);
  EXPECT_EQ(refusing.text, "a4d");
  EXPECT_EQ(refusing.flushes, 0);
}

// No output is expected for these formats, which break off or go wrong at many points of a
// directive. What must hold is that the call returns and that its count matches the text the sink
// received.
TEST(Interpreter, NeverStopsOnMalformedFormats) {
  const std::string_view formats[] = {
      "%",
      "%[",
      "%[1",
      "%[1]",
      "%[]",
      "%[-1]v",
      "%*",
      "%.*",
      "%.",
      "%-",
      "%0*.*",
      "%[1]*[2]",
      "{",
      "{:",
      "{0",
      "{0:",
      "{0:[",
      "{}}",
      "{{}",
      "}{",
      "{]",
      "{:%}",
      "{0:*.*[3]}",
      "{-1}",
      "%\x80",
      "%\xE2\x82",
      "{:\xFF}",
      "%[2]v%[1]v%v%v%v",
      "%*.*d%*.*d",
      "%[18446744073709551616]d",
      "{18446744073709551616:d}",
      "%[9223372036854775807]d",
      "%.*[1]*d%[3]*.[2]*[1]f",
  };
  // The lists cover no arguments, too few, one that is no integer where "*" wants one, an absent
  // one beside extreme integers, and an Argument that holds nothing.
  const Args arg_lists[] = {
      Args{}, Args{1}, Args{"x", 2, 3}, Args{Absent{}, -1, INT64_MIN}, Args{Argument{}, true},
  };
  for (const std::string_view format : formats) {
    for (const Args& args : arg_lists) {
      SCOPED_TRACE(testing::Message() << '"' << format << "\" with " << args.list().size());
      io::test_support::Recording_Stream out;
      const int64_t n = wprintf(out.stream(), format, args.list());
      EXPECT_EQ(n, std::ssize(out.text));
    }
  }
}

// The two ends of a socket pair that keeps every write as one message.
struct Message_Socket : ::testing::Test {
  std::array<int, 2> fds{-1, -1};
  // SOCK_SEQPACKET keeps message boundaries, so one write at fds[0] is one recv at fds[1]. A
  // stream socket could join neighbouring writes, and their number and sizes would be lost.
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds.data()), 0); }
  // googletest runs this even after SetUp has failed; the descriptors are then still -1, and close
  // only returns an error for them.
  void TearDown() override {
    for (const int fd : fds) ::close(fd);
  }
  // The sizes of the messages that arrived, and their text.
  std::vector<int64_t> received(std::string* text = nullptr) {
    std::vector<int64_t> sizes;
    // recv drops what exceeds the buffer of a message of this socket type, so the buffer must be
    // larger than the longest single write of a test; at 64 KiB it is well above the 3000 bytes
    // used here.
    std::vector<char> message(1 << 16);
    for (;;) {
      // MSG_DONTWAIT gives a negative result once the queue is empty, which ends the loop; a
      // blocking recv would wait for ever. fds[0] must still be open, because after the peer
      // closes recv returns 0, which does not end it. Each call drains the queue, so the next one
      // sees only later writes.
      const ssize_t n = ::recv(fds[1], message.data(), message.size(), MSG_DONTWAIT);
      if (n < 0) return sizes;
      sizes.push_back(n);
      if (text != nullptr) text->append(message.data(), static_cast<size_t>(n));
    }
  }
};

TEST_F(Message_Socket, UpTo1024BytesLeaveInOneWrite) {
  const std::string piece(8, 'a');
  const std::string format = [] {
    std::string f;
    for (int k = 0; k < 128; ++k) f += "%v";
    return f;
  }();
  // All 128 arguments point at the same `piece`, which must therefore outlive both calls. 128
  // times 8 bytes fill the 1024-byte buffer exactly.
  std::vector<Argument> args(128, make_argument(piece));
  EXPECT_EQ(vfprintf(fds[0], format, args), 1024);
  EXPECT_EQ(received(), std::vector<int64_t>{1024});

  // The 1025th byte finds the buffer full, so the first 1024 leave without it and the flush at the
  // end sends it alone.
  EXPECT_EQ(vfprintf(fds[0], format + "!", args), 1025);
  EXPECT_EQ(received(), (std::vector<int64_t>{1024, 1}));
}

TEST_F(Message_Socket, ALongPieceAtAnEmptyBufferLeavesWhole) {
  const std::string big(3000, 'b');
  EXPECT_EQ(fprintf(fds[0], "%v", big), 3000);
  EXPECT_EQ(received(), std::vector<int64_t>{3000});
  // "ab" already lies in the buffer, so 1022 bytes of `big` fill it up and 1024 leave. The other
  // 1978 meet an empty buffer and go out whole, and "cd" follows with the final flush.
  EXPECT_EQ(fprintf(fds[0], "ab%vcd", big), 3004);
  EXPECT_EQ(received(), (std::vector<int64_t>{1024, 1978, 2}));
}

TEST_F(Message_Socket, PrintfWritesToStandardOutput) {
  // Text that stdio still holds could otherwise be flushed into the socket while descriptor 1
  // points there, and it would add to the messages counted below.
  std::fflush(stdout);
  const int saved = ::dup(1);
  ASSERT_GE(saved, 0);
  ::dup2(fds[0], 1);
  // The result is only kept here and checked after descriptor 1 is restored: a failure reported
  // before that would be written into the socket, and a fatal one would leave standard output
  // redirected.
  const int64_t n = printf("%v/%v tests successful.\n", int64_t{91343}, int64_t{91343});
  ::dup2(saved, 1);
  ::close(saved);
  std::string text;
  EXPECT_EQ(received(&text), std::vector<int64_t>{30});
  EXPECT_EQ(text, "91343/91343 tests successful.\n");
  EXPECT_EQ(n, 30);
}

TEST(Tprintf, ReturnsTextInScratchMemory) {
  const std::string_view text = tprintf("plain text");
  EXPECT_EQ(text, "plain text");
  // This looks into the default scratch allocator, so the test relies on the current context using
  // that one.
  const base::runtime::Memory_Block* block =
      base::runtime::global_default_temp_allocator_data.current_block;
  ASSERT_NE(block, nullptr);
  // The text must lie within the used part of the current block. Its end may coincide with the end
  // of that part, hence the comparison with "less or equal".
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  EXPECT_GE(first, block->base);
  EXPECT_LE(first + text.size(), block->base + block->used);
}

// The scratch allocator is looked up in the context at the time of the call, so a scope that
// installs the heap there sends the text to the heap.
TEST(Tprintf, UsesTheScratchAllocatorOfTheCurrentContext) {
  base::runtime::Context heap_scratch = base::runtime::context();
  heap_scratch.temp_allocator = base::runtime::heap_allocator();
  {
    base::runtime::Context_Scope scope{heap_scratch};
    const std::string_view text = tprintf("%v-%v", 1, 2);
    EXPECT_EQ(text, "1-2");
    // Nothing releases heap memory in bulk as it does scratch memory, so the text is freed by
    // hand. This relies on the text starting at the very address the allocator returned.
    base::runtime::heap_allocator_proc(nullptr, base::runtime::Allocator_Mode::Free, 0, 0,
                                       const_cast<char*>(text.data()), 0,
                                       base::runtime::Source_Code_Location::current());
  }
}

// Each result is compared before the next call, since appending may make the builder grow and move
// its text, which would leave an earlier view dangling.
TEST(Sbprintf, AppendsAndReturnsTheWholeText) {
  strings::String_Builder b;
  strings::builder_init_none(b, base::runtime::heap_allocator());
  EXPECT_EQ(sbprintf(b, "%v", "first"), "first");
  EXPECT_EQ(sbprintf(b, " %v", 2), "first 2");
  strings::builder_destroy(b);
}

// An allocator that hands out one block of 8 bytes and nothing more.
base::runtime::Allocator_Result eight_bytes_once(void* data, base::runtime::Allocator_Mode mode,
                                                 int64_t size, int64_t, void* old_memory, int64_t,
                                                 base::runtime::Source_Code_Location) {
  auto& storage = *static_cast<std::array<std::byte, 8>*>(data);
  // A request that brings an old block is a growth and is refused, as is one for more than 8
  // bytes.
  const bool first = old_memory == nullptr && size <= 8;
  // Freeing succeeds and does nothing, because the storage is the array of the test.
  if (mode == base::runtime::Allocator_Mode::Free) return {};
  if (!first) return {{}, base::runtime::Allocator_Error::Out_Of_Memory};
  return {std::span{storage}.first(static_cast<size_t>(size)),
          base::runtime::Allocator_Error::None};
}

TEST(Sbprintf, KeepsWhatFittedWhenTheBuilderCannotGrow) {
  std::array<std::byte, 8> storage{};
  strings::String_Builder b;
  strings::builder_init_none(b, {&eight_bytes_once, &storage});
  EXPECT_EQ(sbprintf(b, "%v", 12345), "12345");
  // "12345" leaves 3 of the 8 bytes, which take the start of the piece " and "; "more" then finds
  // no room at all.
  EXPECT_EQ(sbprintf(b, " and %v", "more"), "12345 an");  // growth to 25 bytes refused
}

// The offset returned is a position in the whole text, not a count of digits: "a42" read from 1
// ends at 3. 9223372036854775808 still fits the unsigned sum and is refused only by the final
// comparison with INT64_MAX, which makes the value 0.
TEST(ParseInt, ReadsTheRunOfDigits) {
  struct Case {
    std::string_view text;
    int64_t offset;
    Parsed_Int expected;
  };
  const Case cases[] = {
      {"", 0, {0, 0, false}},
      {"x", 0, {0, 0, false}},
      {"123x", 0, {123, 3, true}},
      {"a42", 1, {42, 3, true}},
      {"007", 0, {7, 3, true}},
      {"9223372036854775807", 0, {INT64_MAX, 19, true}},
      {"9223372036854775808]", 0, {0, 19, false}},  // past the end of the digits all the same
      {"123", 3, {0, 3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed_Int got = _parse_int(c.text, c.offset);
    EXPECT_EQ(got.value, c.expected.value);
    EXPECT_EQ(got.offset, c.expected.offset);
    EXPECT_EQ(got.ok, c.expected.ok);
  }
}

// The starting index 7 lies outside the argument counts used, so finding it in a result shows that
// a refused number left the index alone. "[2]" of 2 gives index 1, counted from 0. A refused
// number is skipped up to the first "]", as in "[]]", which consumes 2 bytes, and without any "]"
// only the "[" is consumed.
TEST(ArgNumber, ReadsAnIndexFromOneAndConsumesToTheBracket) {
  struct Case {
    std::string_view text;
    int64_t count;
    Arg_Number expected;  // from arg_index 7
  };
  const Case cases[] = {
      {"v", 2, {7, 0, false}},
      {"", 2, {7, 0, false}},
      {"[1]v", 2, {0, 3, true}},
      {"[2]", 2, {1, 3, true}},
      {"[3]", 2, {7, 3, false}},
      {"[0]", 2, {7, 3, false}},
      {"[1x]", 2, {7, 4, false}},
      {"[]]", 2, {7, 2, false}},
      {"[1", 2, {7, 1, false}},
      {"[12", 2, {7, 1, false}},
      {"[99999999999999999999]", 2, {7, 22, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Arg_Number got = _arg_number(7, c.text, 0, c.count);
    EXPECT_EQ(got.index, c.expected.index);
    EXPECT_EQ(got.offset, c.expected.offset);
    EXPECT_EQ(got.ok, c.expected.ok);
  }
}

// An index with no "]" after it consumes one byte; many of them before a long text must not
// each search the text again (20,000 searches of 1 MiB here).
TEST(ArgNumber, ManyOpenBracketsBeforeALongTextTakeOneSearch) {
  std::string format;
  // Each "%[v" gives just one marker: the "[" is consumed alone and the "v" is taken as the verb,
  // so neither shows in the output.
  for (int k = 0; k < 20000; ++k) format += "%[v";
  format += std::string(1 << 20, '.');
  std::string expected;
  for (int k = 0; k < 20000; ++k) expected += "%!(BAD ARGUMENT NUMBER)";
  io::test_support::Recording_Stream out;
  wprintf(out.stream(), format, Args{}.list());
  // No assertion measures time. If the position kept in `no_close_from` were lost, the results
  // would be the same, but about 21 thousand million bytes would be searched and the test would
  // run visibly long.
  EXPECT_EQ(out.text.substr(0, expected.size()), expected);
  EXPECT_EQ(out.text.size(), expected.size() + (1 << 20));
}

// A refused argument gives 0 and keeps the index, so the caller can still render it as a value. An
// index past the end also keeps its place but counts as ok, so INT64_MAX is never increased.
// `bool` and floating-point values are refused, while a character gives its code, 65 for 'A'.
TEST(IntFromArg, ReadsIntegersAndWhatStandsOnThem) {
  struct Case {
    Args args;
    int64_t index;
    Int_From_Arg expected;
  };
  const Case cases[] = {
      {Args{int8_t{-3}}, 0, {-3, 1, true}},
      {Args{"x", 5}, 1, {5, 2, true}},
      {Args{UINT64_MAX}, 0, {0, 0, false}},
      {Args{uint64_t{INT64_MAX}}, 0, {INT64_MAX, 1, true}},
      {Args{U'A'}, 0, {65, 1, true}},
      {Args{time::Duration{-9}}, 0, {-9, 1, true}},
      {Args{time::Month::March}, 0, {3, 1, true}},
      {Args{"5"}, 0, {0, 0, false}},
      {Args{true}, 0, {0, 0, false}},
      {Args{1.5}, 0, {0, 0, false}},
      {Args{Absent{}}, 0, {0, 0, false}},
      {Args{1}, 1, {0, 1, true}},  // past the end
      {Args{1}, INT64_MAX, {0, INT64_MAX, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    const Int_From_Arg got = int_from_arg(c.args.list(), c.index);
    EXPECT_EQ(got.value, c.expected.value);
    EXPECT_EQ(got.next_index, c.expected.next_index);
    EXPECT_EQ(got.ok, c.expected.ok);
  }
}

}  // namespace
}  // namespace core::fmt
