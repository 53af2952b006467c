/*
 * Exercises the heap allocator through heap_allocator_proc, checking the alignment, length,
 * contents and error of what each request gives back. The tests reach the procedure through one
 * thin wrapper and keep no state for one another. Within a test the returned span is the only
 * record of a block, because the allocator does not store its length: the span supplies the
 * pointer and old size of the next request. After a successful resize only the new span may be
 * used or freed; after a failed one the old span still owns the block. The last test goes below
 * the procedure, to the C library wrappers it is built on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/runtime/allocator_testing.hpp"
#include "base/runtime/runtime.hpp"

// Let the sanitizers' allocators answer an impossible request with null, as the C library does.
extern "C" const char* __asan_default_options() {
  // By default the sanitizer runtime ends the process on a request it deems too large. Sizes such
  // as 1 << 50 pass the overflow checks and do reach malloc and realloc, so without this option
  // the out-of-memory tests would die instead of seeing null.
  return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
  return "allocator_may_return_null=1";
}

namespace base::runtime {
namespace {

using testing::ALIGNMENTS;
using testing::fill_pattern;
using testing::holds_pattern;
using testing::is_multiple_of;
using testing::reads_zero;

constexpr int64_t MAX = std::numeric_limits<int64_t>::max();

// The defaults stand for a request with no old block: Resize then allocates, Free does nothing and
// Query_Features writes nothing. The allocator's data pointer is null because the procedure
// ignores it.
Allocator_Result heap(Allocator_Mode mode, int64_t size, int64_t alignment,
                      void* old_memory = nullptr, int64_t old_size = 0) {
  return heap_allocator_proc(nullptr, mode, size, alignment, old_memory, old_size,
                             Source_Code_Location::current());
}

// Free reads nothing but the old pointer, so the sizes and alignment can be 0. An empty block must
// still be passed here, since its pointer is not null and has C library memory behind it.
void heap_free_block(std::span<std::byte> block) {
  EXPECT_EQ(heap(Allocator_Mode::Free, 0, 0, block.data(), 0).error, Allocator_Error::None);
}

// The C library's block, kept in the word before each block.
const std::byte* c_library_block(const void* block) {
  const std::byte* raw;
  // Valid only for a live block handed out by the allocator procedure; a pointer straight from
  // heap_alloc has no such word in front of it.
  std::memcpy(&raw, static_cast<const std::byte*>(block) - sizeof raw, sizeof raw);
  return raw;
}

TEST(HeapAllocator, Conforms) {
  testing::check_allocator_conformance(heap_allocator(), HEAP_ALLOCATOR_FEATURES);
}

TEST(HeapAllocator, HonoursEveryAlignmentForEverySizeUpToAPage) {
  for (const int64_t alignment : ALIGNMENTS) {
    // The range crosses the point where zeroing changes hands. At alignment 8 the total is size +
    // 7 + 8, so size 4080 gives 4095 and is cleared by the allocator, while 4081 gives 4096 and
    // comes from calloc.
    for (int64_t size = 0; size <= 4096; ++size) {
      const auto [memory, error] = heap(Allocator_Mode::Alloc, size, alignment);
      ASSERT_EQ(error, Allocator_Error::None) << alignment << " " << size;
      ASSERT_NE(memory.data(), nullptr);
      ASSERT_EQ(memory.size(), static_cast<size_t>(size));
      ASSERT_TRUE(is_multiple_of(memory.data(), std::max<int64_t>(alignment, 8)))
          << alignment << " " << size;
      ASSERT_TRUE(reads_zero(memory));
      heap_free_block(memory);
    }
  }
}

// Small blocks are cleared by the allocator itself, one store pattern per range of lengths; the
// C library hands a freed block of the same size straight back, written over.
TEST(HeapAllocator, ReusedSmallBlocksReadZeroAtEveryLength) {
  for (const int64_t alignment : {1, 16, 64}) {
    // Lengths 1 to 80 reach each branch of clear, whose ranges end at 3, 7, 15, 32 and 64. Length
    // 20, for example, is covered by stores to bytes 0-15 and 4-19. With padding for alignment 64
    // the largest total is 80 + 63 + 8 = 151, well below the calloc threshold.
    for (int64_t size = 1; size <= 80; ++size) {
      SCOPED_TRACE(::testing::Message() << "alignment " << alignment << ", size " << size);
      // The first round leaves 0xFF behind, so that the second can catch a byte that clear missed.
      for (int round = 0; round < 2; ++round) {
        const auto memory = heap(Allocator_Mode::Alloc, size, alignment).memory;
        ASSERT_EQ(memory.size(), static_cast<size_t>(size));
        EXPECT_TRUE(reads_zero(memory));
        std::memset(memory.data(), 0xFF, memory.size());
        heap_free_block(memory);
      }
    }
  }
}

TEST(HeapAllocator, KeepsContentsAcrossResizesAtEveryAlignment) {
  // Growth past the C library's small-block limits moves the block, which can change the
  // padding in front of a large alignment.
  const int64_t sizes[] = {10, 20, 3000, 200000, 17, 0, 64, 300000, 5};
  for (const Allocator_Mode mode : {Allocator_Mode::Resize, Allocator_Mode::Resize_Non_Zeroed}) {
    for (const int64_t alignment : ALIGNMENTS) {
      SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " alignment " << alignment);
      auto block = heap(Allocator_Mode::Alloc_Non_Zeroed, 1, alignment).memory;
      fill_pattern(block, 3);
      for (const int64_t size : sizes) {
        SCOPED_TRACE(::testing::Message() << "to " << size);
        const auto resized =
            heap(mode, size, alignment, block.data(), static_cast<int64_t>(block.size()));
        ASSERT_EQ(resized.error, Allocator_Error::None);
        ASSERT_NE(resized.memory.data(), nullptr);
        ASSERT_TRUE(is_multiple_of(resized.memory.data(), std::max<int64_t>(alignment, 8)));
        const size_t kept = std::min(block.size(), resized.memory.size());
        ASSERT_TRUE(holds_pattern(resized.memory.first(kept), 3));
        if (mode == Allocator_Mode::Resize) {
          ASSERT_TRUE(reads_zero(resized.memory.subspan(kept)));
        }
        block = resized.memory;
        // Growth leaves a tail that is zero or unspecified, so the whole block is filled again
        // before the next step compares its prefix.
        fill_pattern(block, 3);
      }
      heap_free_block(block);
    }
  }
}

TEST(HeapAllocator, PlacesSmallAlignmentsOneWordIntoTheCLibraryBlock) {
  struct Case {
    int64_t alignment;
    ptrdiff_t offset;
  };
  // Alignments below 8, negative ones included, are raised to 8, so the block starts right after
  // the word. At 16 the C library's address is itself a multiple of 16, and address + 8 rounds up
  // to address + 16.
  const Case cases[] = {{-4, 8}, {0, 8}, {1, 8}, {2, 8}, {4, 8}, {8, 8}, {16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alignment " << c.alignment);
    const auto block = heap(Allocator_Mode::Alloc, 10, c.alignment).memory;
    EXPECT_EQ(block.data() - c_library_block(block.data()), c.offset);
    heap_free_block(block);
  }
}

// Even for size 0 the C library is asked for 0 + 7 + 8 = 15 bytes, which is why two live empty
// blocks have different addresses.
TEST(HeapAllocator, ZeroSizedBlocksAreDistinctAndFreeable) {
  const auto first = heap(Allocator_Mode::Alloc, 0, 8);
  const auto second = heap(Allocator_Mode::Alloc, 0, 8);
  ASSERT_NE(first.memory.data(), nullptr);
  EXPECT_NE(first.memory.data(), second.memory.data());
  EXPECT_EQ(first.memory.size(), 0u);
  heap_free_block(first.memory);
  heap_free_block(second.memory);
}

TEST(HeapAllocator, NegativeSizeGivesAValidEmptyBlock) {
  // Unless negative sizes counted as 0, the totals would be size + 15: 14, 7, 0 and -85, and
  // heap_alloc refuses the last two.
  for (const int64_t size : {int64_t{-1}, int64_t{-8}, int64_t{-15}, int64_t{-100}}) {
    const auto [memory, error] = heap(Allocator_Mode::Alloc, size, 8);
    ASSERT_EQ(error, Allocator_Error::None) << size;
    EXPECT_NE(memory.data(), nullptr);
    EXPECT_EQ(memory.size(), 0u);
    heap_free_block(memory);
  }
}

TEST(HeapAllocator, ResizeZeroFillsGrowthAndShrinksKeepingThePrefix) {
  auto block = heap(Allocator_Mode::Alloc, 10, 8).memory;
  fill_pattern(block, 4);
  // The old size of 10 decides both what is kept and where zeroing starts, here bytes 10 to 19.
  const auto grown = heap(Allocator_Mode::Resize, 20, 8, block.data(), 10).memory;
  ASSERT_EQ(grown.size(), 20u);
  EXPECT_TRUE(holds_pattern(grown.first(10), 4));
  EXPECT_TRUE(reads_zero(grown.subspan(10)));

  const auto shrunk = heap(Allocator_Mode::Resize_Non_Zeroed, 4, 8, grown.data(), 20).memory;
  ASSERT_EQ(shrunk.size(), 4u);
  EXPECT_TRUE(holds_pattern(shrunk, 4));

  // Asked directly, a resize to 0 keeps a block of length 0; it releases nothing.
  const auto empty = heap(Allocator_Mode::Resize, 0, 8, shrunk.data(), 4);
  EXPECT_EQ(empty.error, Allocator_Error::None);
  ASSERT_NE(empty.memory.data(), nullptr);
  EXPECT_EQ(empty.memory.size(), 0u);
  heap_free_block(empty.memory);
}

TEST(HeapAllocator, ResizeOfNullAllocates) {
  for (const Allocator_Mode mode : {Allocator_Mode::Resize, Allocator_Mode::Resize_Non_Zeroed}) {
    const auto [memory, error] = heap(mode, 32, 64);
    ASSERT_EQ(error, Allocator_Error::None);
    EXPECT_EQ(memory.size(), 32u);
    EXPECT_TRUE(is_multiple_of(memory.data(), 64));
    heap_free_block(memory);
  }
}

TEST(HeapAllocator, ResizeAtADifferentAlignmentKeepsTheContents) {
  auto block = heap(Allocator_Mode::Alloc, 100, 4096).memory;
  fill_pattern(block, 5);
  // The old block may sit far into its C library block. At an offset of 4096, the 50 kept bytes
  // need 4146 bytes, not the 65 the new layout asks for; realloc gets the larger figure, and the
  // bytes then move down to the new offset.
  const auto resized = heap(Allocator_Mode::Resize, 50, 8, block.data(), 100).memory;
  ASSERT_NE(resized.data(), nullptr);
  EXPECT_TRUE(holds_pattern(resized, 5));
  heap_free_block(resized);
}

TEST(HeapAllocator, UnsupportedModesAndNullFreeChangeNothing) {
  const auto block = heap(Allocator_Mode::Alloc, 16, 8).memory;
  struct Case {
    Allocator_Mode mode;
    Allocator_Error error;
  };
  const Case cases[] = {
      {Allocator_Mode::Free, Allocator_Error::None},  // null old_memory
      {Allocator_Mode::Free_All, Allocator_Error::Mode_Not_Implemented},
      {Allocator_Mode::Query_Info, Allocator_Error::Mode_Not_Implemented},
      {static_cast<Allocator_Mode>(8), Allocator_Error::None},
      {static_cast<Allocator_Mode>(255), Allocator_Error::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode));
    const auto result = heap(c.mode, 0, 0);
    EXPECT_EQ(result.memory.data(), nullptr);
    EXPECT_EQ(result.error, c.error);
  }
  std::memset(block.data(), 0xAB, block.size());  // still valid after Free_All
  heap_free_block(block);
}

TEST(HeapAllocator, ImpossibleRequestsRunOutOfMemory) {
  struct Case {
    const char* what;
    int64_t size;
    int64_t alignment;
  };
  // The first two and the last are turned down by plan, before the C library is called; 24 fails
  // because 24 & 23 is 16. The other two do not overflow, and it is the C library that answers
  // null.
  const Case cases[] = {
      {"size at the top of the range", MAX, 8},
      {"size plus padding overflows", MAX - 20, 64},
      {"alignment at the top of the range", 16, int64_t{1} << 62},
      {"more than the machine has", int64_t{1} << 50, 8},
      {"alignment not a power of two", 16, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Allocator_Mode mode : {Allocator_Mode::Alloc, Allocator_Mode::Alloc_Non_Zeroed}) {
      const auto result = heap(mode, c.size, c.alignment);
      EXPECT_EQ(result.memory.data(), nullptr);
      EXPECT_EQ(result.error, Allocator_Error::Out_Of_Memory);
    }
  }
}

TEST(HeapAllocator, FailedResizeLeavesTheBlockWithItsOwner) {
  auto block = heap(Allocator_Mode::Alloc, 64, 32).memory;
  fill_pattern(block, 6);
  // MAX overflows in plan, while the other two sizes reach realloc, which leaves the old block
  // untouched when it fails.
  for (const int64_t size : {MAX, MAX - 100, int64_t{1} << 50}) {
    const auto result = heap(Allocator_Mode::Resize, size, 32, block.data(), 64);
    EXPECT_EQ(result.error, Allocator_Error::Out_Of_Memory) << size;
    EXPECT_EQ(result.memory.data(), nullptr);
  }
  EXPECT_TRUE(holds_pattern(block, 6));
  heap_free_block(block);
}

TEST(HeapAllocator, QueryFeaturesWritesOnlyThroughAPointer) {
  // The starting value differs from the real feature set, so equality proves the write. The set is
  // written through the old-memory argument.
  Allocator_Mode_Set features{0x11};
  const auto result = heap(Allocator_Mode::Query_Features, 0, 0, &features);
  EXPECT_EQ(features, HEAP_ALLOCATOR_FEATURES);
  EXPECT_EQ(result.memory.data(), nullptr);
  EXPECT_EQ(result.error, Allocator_Error::None);
}

TEST(HeapCLibraryLayer, RefusesSizesOfZeroOrLess) {
  EXPECT_EQ(heap_alloc(0, true), nullptr);
  EXPECT_EQ(heap_alloc(-1, false), nullptr);
  void* block = heap_alloc(8, true);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(heap_resize(block, 0), nullptr);  // the block stays valid
  EXPECT_EQ(heap_resize(block, -5), nullptr);
  block = heap_resize(block, 100);
  ASSERT_NE(block, nullptr);
  // This block came from heap_alloc directly, so it goes back through heap_free; a Free request
  // would look for a stored address in front of it.
  heap_free(block);
  heap_free(nullptr);
}

}  // namespace
}  // namespace base::runtime
