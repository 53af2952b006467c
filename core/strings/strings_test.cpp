#include "core/strings/strings.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/stream_testing.hpp"

namespace core::strings {
namespace {

using base::runtime::Allocator;
using base::runtime::Allocator_Error;
using base::runtime::Allocator_Mode;
using base::runtime::Allocator_Result;
using base::runtime::Source_Code_Location;
using io::Stream_Error;
using io::Stream_Mode;

std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span{text.data(), text.size()});
}

// The heap allocator behind a recorder that refuses blocks larger than `limit`.
struct Recording_Allocator {
  int64_t limit = INT64_MAX;
  std::vector<int64_t> sizes;         // the size asked for by each allocation or resize
  std::vector<Allocator_Mode> modes;  // the mode of each of them
  int64_t frees = 0;

  Allocator allocator() { return {&procedure, this}; }

  static Allocator_Result procedure(void* data, Allocator_Mode mode, int64_t size,
                                    int64_t alignment, void* old_memory, int64_t old_size,
                                    Source_Code_Location location) {
    auto& self = *static_cast<Recording_Allocator*>(data);
    if (mode == Allocator_Mode::Free) ++self.frees;
    if (mode != Allocator_Mode::Free && mode != Allocator_Mode::Query_Features) {
      self.sizes.push_back(size);
      self.modes.push_back(mode);
      if (size > self.limit) return {{}, Allocator_Error::Out_Of_Memory};
    }
    return base::runtime::heap_allocator_proc(nullptr, mode, size, alignment, old_memory, old_size,
                                              location);
  }
};

// A builder over a Recording_Allocator, destroyed at the end of each test.
struct Builder_Fixture : ::testing::Test {
  Recording_Allocator recorder;
  String_Builder b;
  void SetUp() override { builder_init_none(b, recorder.allocator()); }
  void TearDown() override { builder_destroy(b); }
};

TEST_F(Builder_Fixture, StartsWithoutStorage) {
  EXPECT_EQ(b.bytes, nullptr);
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(b.capacity, 0);
  EXPECT_EQ(to_string(b), "");
  EXPECT_TRUE(recorder.sizes.empty());
}

TEST_F(Builder_Fixture, GrowsToTwiceTheCapacityPlusTheLargerOfEightAndTheAppend) {
  EXPECT_EQ(write_bytes(b, bytes_of("12345")), 5);
  EXPECT_EQ(b.capacity, 8);
  EXPECT_EQ(write_bytes(b, bytes_of("abcdefghijklmnopqrst")), 20);
  EXPECT_EQ(b.capacity, 2 * 8 + 20);
  EXPECT_EQ(write_bytes(b, bytes_of("")), 0);
  EXPECT_EQ(write_bytes(b, bytes_of("uvwxyzABCDE")), 11);  // 36 exactly: no growth
  EXPECT_EQ(b.capacity, 36);
  EXPECT_EQ(write_bytes(b, bytes_of("!")), 1);
  EXPECT_EQ(b.capacity, 2 * 36 + 8);
  EXPECT_EQ(recorder.sizes, (std::vector<int64_t>{8, 36, 80}));
  EXPECT_EQ(to_string(b), "12345abcdefghijklmnopqrstuvwxyzABCDE!");
}

// The first storage is allocated, later storage resized; the contents are never zeroed first.
TEST_F(Builder_Fixture, AllocatesItsFirstStorageAndResizesTheRest) {
  write_bytes(b, bytes_of("12345"));
  write_bytes(b, bytes_of("abcdefgh"));
  EXPECT_EQ(recorder.modes, (std::vector<Allocator_Mode>{Allocator_Mode::Alloc_Non_Zeroed,
                                                         Allocator_Mode::Resize_Non_Zeroed}));
  EXPECT_EQ(to_string(b), "12345abcdefgh");
}

TEST_F(Builder_Fixture, TakesWhatFitsWhenTheAllocatorFails) {
  recorder.limit = 8;
  EXPECT_EQ(write_bytes(b, bytes_of("12345")), 5);
  EXPECT_EQ(write_bytes(b, bytes_of("abcdef")), 3);  // growth to 22 refused
  EXPECT_EQ(to_string(b), "12345abc");
  const io::Stream_Result r = io::write_string(to_writer(b), "more");
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.error, Stream_Error::End_Of_Stream);
  EXPECT_EQ(b.capacity, 8);
}

TEST_F(Builder_Fixture, AppendsItsOwnTextWhileGrowing) {
  write_bytes(b, bytes_of("abcdefgh"));
  write_bytes(b, bytes_of(to_string(b)));
  write_bytes(b, bytes_of(to_string(b).substr(4, 4)));
  EXPECT_EQ(to_string(b), "abcdefghabcdefghefgh");
}

// An append that fits is copied inline, by a different road for each range of lengths: each
// length up to past the longest of them lands whole, and the storage after it stays as it was.
TEST_F(Builder_Fixture, CopiesEachShortLengthExactly) {
  std::string source(40, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i);
  for (size_t n = 0; n <= source.size(); ++n) {
    SCOPED_TRACE(n);
    builder_destroy(b);
    write_bytes(b, bytes_of(std::string(64, '.')));
    b.length = 1;  // the rest of the storage holds dots, which the append must leave after it
    EXPECT_EQ(write_bytes(b, bytes_of(std::string_view{source}.substr(0, n))),
              std::ssize(source.substr(0, n)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.bytes), 1 + n + 1),
              "." + source.substr(0, n) + ".");
  }
}

// Room is lent only where the pieces fit; the builder then grows, and refuses, exactly as it
// does for plain appends: the same text, counts, capacity and requests to the allocator.
TEST(Builder, ReservedRoomHasTheEffectsOfAnAppend) {
  const std::string_view pieces[] = {"12345", "abc", "", "defghijklmnopqrstuvwx", "y", "z"};
  for (const int64_t limit : {INT64_MAX, int64_t{36}, int64_t{8}, int64_t{0}}) {
    SCOPED_TRACE(limit);
    Recording_Allocator plain_recorder;
    Recording_Allocator reserving_recorder;
    plain_recorder.limit = reserving_recorder.limit = limit;
    String_Builder plain;
    String_Builder reserving;
    builder_init_none(plain, plain_recorder.allocator());
    builder_init_none(reserving, reserving_recorder.allocator());
    io::test_support::Room_Writer room_writer{to_reserver(reserving), [&](std::string_view piece) {
                                                return write_bytes(reserving, bytes_of(piece));
                                              }};
    for (const std::string_view piece : pieces) {
      EXPECT_EQ(room_writer.write(piece), write_bytes(plain, bytes_of(piece)));
    }
    room_writer.settle();
    EXPECT_EQ(to_string(reserving), to_string(plain));
    EXPECT_EQ(reserving.capacity, plain.capacity);
    EXPECT_EQ(reserving_recorder.sizes, plain_recorder.sizes);
    EXPECT_EQ(reserving_recorder.modes, plain_recorder.modes);
    builder_destroy(plain);
    builder_destroy(reserving);
  }
}

TEST_F(Builder_Fixture, LendsTheFreeStorageAfterTheText) {
  EXPECT_TRUE(builder_reserve(b, 1).empty());  // no storage yet: nothing lent, nothing grown
  EXPECT_TRUE(recorder.sizes.empty());
  write_bytes(b, bytes_of("abc"));
  EXPECT_EQ(builder_reserve(b, 1).size(), 5u);  // all the free storage, however little is asked
  const std::span<std::byte> room = builder_reserve(b, 5);
  ASSERT_EQ(room.size(), 5u);
  EXPECT_EQ(room.data(), b.bytes + 3);
  EXPECT_TRUE(builder_reserve(b, 6).empty());
  std::memcpy(room.data(), "defgh", 5);
  builder_commit(b, 5);
  EXPECT_EQ(to_string(b), "abcdefgh");
  EXPECT_EQ(b.capacity, 8);
}

TEST(Builder, AnAllocatorWithoutProcedureTakesNothing) {
  String_Builder b;
  builder_init_none(b, Allocator{});
  EXPECT_EQ(write_bytes(b, bytes_of("x")), 0);
  EXPECT_EQ(b.capacity, 0);
}

TEST(Builder, AHugeAppendIsRefusedWithoutOverflow) {
  Recording_Allocator recorder;
  String_Builder b;
  builder_init_none(b, recorder.allocator());
  // A full builder so large that doubling it would overflow; its storage is never touched.
  b.capacity = INT64_MAX / 2 + 1;
  b.length = b.capacity;
  EXPECT_EQ(write_bytes(b, bytes_of("x")), 0);
  EXPECT_TRUE(recorder.sizes.empty());
}

TEST_F(Builder_Fixture, TheStreamWritesSizesAndRefusesFlush) {
  const io::Stream s = to_writer(b);
  EXPECT_EQ(io::query(s), io::make_mode_set({Stream_Mode::Write, Stream_Mode::Size,
                                             Stream_Mode::Destroy, Stream_Mode::Query}));
  EXPECT_EQ(io::write_string(s, "hello").error, Stream_Error::None);
  EXPECT_EQ(s.procedure(s.data, Stream_Mode::Size, {}, 0, io::Seek_From::Start).n, 5);
  EXPECT_EQ(io::flush(s), Stream_Error::Unsupported);
  EXPECT_EQ(to_string(b), "hello");
  s.procedure(s.data, Stream_Mode::Destroy, {}, 0, io::Seek_From::Start);
  EXPECT_EQ(recorder.frees, 1);
  EXPECT_EQ(b.bytes, nullptr);
  EXPECT_EQ(b.allocator.data, &recorder);  // usable again
}

TEST(Builder, DefaultsToTheContextAllocator) {
  String_Builder b;
  builder_init_none(b);
  EXPECT_EQ(b.allocator.procedure, base::runtime::context().allocator.procedure);
  write_bytes(b, bytes_of("on the heap"));
  EXPECT_EQ(to_string(b), "on the heap");
  builder_destroy(b);
}

}  // namespace
}  // namespace core::strings
