/*
 * Checks the arena that hands out zeroed memory from a chain of blocks, the block functions
 * beneath it, and the temporary allocator that each thread has of its own. Most arena tests send
 * requests through a fixture whose backing allocator records what it is asked for, then compare
 * addresses, block count and counters with values worked out from the block size. The block tests
 * call the lower functions directly, partly on plain stack storage. Tests of broken preconditions
 * run in a child process, and those of the temporary allocator in new threads, where its arena is
 * still untouched.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>

#include "base/runtime/allocator_testing.hpp"
#include "base/runtime/runtime.hpp"

namespace base::runtime {
namespace {

using testing::fill_pattern;
using testing::holds_pattern;
using testing::is_multiple_of;
using testing::reads_zero;
using testing::Recording_Allocator;

constexpr uint64_t MiB = 1024 * 1024;

// Lets a test copy an arena and later show that a call changed nothing. Blocks are compared by
// address, not by content, but an allocation from an existing block still shows because it raises
// total_used.
bool operator==(const Arena& a, const Arena& b) {
  return a.backing_allocator.procedure == b.backing_allocator.procedure &&
         a.backing_allocator.data == b.backing_allocator.data &&
         a.current_block == b.current_block && a.total_used == b.total_used &&
         a.total_capacity == b.total_capacity && a.minimum_block_size == b.minimum_block_size;
}

bool is_zero(const Arena& arena) {
  // Also covers the backing allocator and the minimum block size, which arena_destroy leaves set.
  return arena == Arena{};
}

int64_t block_count(const Arena& arena) {
  int64_t count = 0;
  // The arena points to its newest block, and each block to the one before it, so the walk ends at
  // the oldest.
  for (const Memory_Block* block = arena.current_block; block != nullptr; block = block->prev) {
    ++count;
  }
  return count;
}

// An arena over a recording heap allocator, destroyed at the end of each test.
class ArenaTest : public ::testing::Test {
 protected:
  // Set before the first request: an arena without a backing procedure would fall back to the heap
  // allocator, and nothing would be recorded.
  ArenaTest() { arena_.backing_allocator = backing_.allocator(); }
  // The body of the destructor runs before the members go, so backing_ is still there to take the
  // Free requests.
  ~ArenaTest() override { arena_destroy(&arena_); }

  Allocator_Result request(Allocator_Mode mode, int64_t size, int64_t alignment,
                           void* old_memory = nullptr, int64_t old_size = 0) {
    // Takes signed sizes, as allocator procedures do. Tests that need sizes beyond int64_t call
    // arena_alloc directly.
    return arena_allocator_proc(&arena_, mode, size, alignment, old_memory, old_size,
                                Source_Code_Location::current());
  }
  std::span<std::byte> alloc(int64_t size, int64_t alignment = 1) {
    const auto [memory, error] = request(Allocator_Mode::Alloc, size, alignment);
    EXPECT_EQ(error, Allocator_Error::None);
    return memory;
  }

  Recording_Allocator backing_;
  Arena arena_{};
};

TEST_F(ArenaTest, Conforms) {
  testing::check_allocator_conformance({arena_allocator_proc, &arena_}, ARENA_FEATURES);
}

TEST_F(ArenaTest, FirstRequestMakesOneDefaultBlock) {
  const auto memory = alloc(10);
  EXPECT_EQ(memory.size(), 10u);
  EXPECT_EQ(block_count(arena_), 1);
  // The header is allocated on top of the capacity and does not eat into it, so the full 4 MiB can
  // be handed out.
  EXPECT_EQ(arena_.total_capacity, 4 * MiB);
  EXPECT_EQ(arena_.total_used, 10u);
  // The arena started with 0 here; making the first block writes the default back.
  EXPECT_EQ(arena_.minimum_block_size, DEFAULT_MINIMUM_BLOCK_SIZE);
  ASSERT_EQ(backing_.requests.size(), 1u);
  EXPECT_EQ(backing_.requests[0].mode, Allocator_Mode::Alloc);
  // The request asked for alignment 1, but blocks are requested at 16 or more.
  EXPECT_EQ(backing_.requests[0].alignment, 16);
}

TEST_F(ArenaTest, ZeroSizeMakesNoBlock) {
  // The arena has no block yet, so the request takes the slow path, which returns for size 0
  // before it looks for memory.
  const auto [memory, error] = request(Allocator_Mode::Alloc, 0, 8);
  EXPECT_EQ(memory.data(), nullptr);
  EXPECT_EQ(error, Allocator_Error::None);
  EXPECT_EQ(arena_.current_block, nullptr);
  EXPECT_TRUE(backing_.requests.empty());
}

TEST_F(ArenaTest, LargeRequestGetsABlockOfItsOwnSize) {
  alloc(4 * MiB - 100);
  const Memory_Block* first = arena_.current_block;
  const uint64_t first_used = first->used;

  // Only 100 bytes are left, so a block is added. It gets the larger of the request and the
  // minimum, here 5 MiB, and is full at once, which is why the next request needs a third block.
  const auto large = alloc(5 * MiB);
  EXPECT_EQ(block_count(arena_), 2);
  EXPECT_EQ(arena_.current_block->capacity, 5 * MiB);
  EXPECT_EQ(large.data(), arena_.current_block->base);

  // The older block's rest is never used again, even for a request that would fit it.
  const auto small = alloc(10);
  EXPECT_EQ(first->used, first_used);
  EXPECT_EQ(block_count(arena_), 3);
  EXPECT_NE(small.data(), nullptr);
}

TEST_F(ArenaTest, PlacesRequestsAfterEachOtherWithPadding) {
  const auto first = alloc(1, 8);
  const auto second = alloc(8, 8);
  // The first request leaves `used` at 1; 7 bytes of padding bring the second to offset 8. Padding
  // counts as used: 1 + 7 + 8 = 16.
  EXPECT_EQ(second.data() - first.data(), 8);
  EXPECT_EQ(arena_.current_block->used, 16u);
  EXPECT_EQ(arena_.total_used, 16u);
}

TEST_F(ArenaTest, ExistingBlockTakesAlignmentZeroSizeZeroAndItsLastByte) {
  arena_.minimum_block_size = 64;
  const auto first = alloc(3, 1);
  EXPECT_EQ(alloc(5, 0).data(), first.data() + 3);  // alignment 0 counts as 1

  // On an arena that has a block, size 0 must not slip through the fast path: size - 1 wraps to a
  // huge number that exceeds any room. The total stays at 3 + 5 = 8.
  const auto [empty, error] = request(Allocator_Mode::Alloc, 0, 8);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(error, Allocator_Error::None);
  EXPECT_EQ(arena_.total_used, 8u);

  const uint64_t rest = arena_.current_block->capacity - 8;
  // Takes exactly what is left, 56 of 64 bytes, to show that the last byte can be used. One more
  // byte then needs a new block.
  EXPECT_EQ(alloc(static_cast<int64_t>(rest)).data(), first.data() + 8);
  EXPECT_EQ(block_count(arena_), 1);
  alloc(1);
  EXPECT_EQ(block_count(arena_), 2);
}

TEST_F(ArenaTest, MemoryReadsZeroInEveryAllocatingMode) {
  for (int round = 0; round < 2; ++round) {
    for (const Allocator_Mode mode : {Allocator_Mode::Alloc, Allocator_Mode::Alloc_Non_Zeroed}) {
      const auto memory = request(mode, 1000, 16).memory;
      EXPECT_TRUE(reads_zero(memory));
      // Dirties the bytes so that the second round reads zero only if arena_free_all cleared them.
      // Both rounds stay within one default block, so the same bytes come back.
      std::memset(memory.data(), 0xFF, memory.size());
    }
    arena_free_all(&arena_);  // the second round reuses the bytes written in the first
  }
}

TEST_F(ArenaTest, Resize) {
  const auto block = alloc(16, 8);
  fill_pattern(block, 7);
  // An alignment that is not a power of two and that the block does not have.
  int64_t odd_alignment = 3;
  while (is_multiple_of(block.data(), odd_alignment)) odd_alignment += 2;
  // A power of two that the block's address is not a multiple of.
  int64_t missing_alignment = 16;
  while (is_multiple_of(block.data(), missing_alignment)) missing_alignment *= 2;
  struct Case {
    const char* what;
    int64_t size;
    int64_t alignment;
    // Also decides whether total_used may change: staying in place costs nothing, while a move
    // allocates.
    bool same_address;
    Allocator_Error error;
  };
  // The cases can share one block because the arena neither frees nor changes the old bytes when
  // it moves or shrinks an allocation.
  const Case cases[] = {
      {"same size", 16, 8, true, Allocator_Error::None},
      // Nothing is allocated, so the alignment is never checked.
      {"same size, alignment not a power of two", 16, odd_alignment, true, Allocator_Error::None},
      {"same size, alignment 0", 16, 0, true, Allocator_Error::None},
      {"aligned shrink", 10, 8, true, Allocator_Error::None},
      {"shrink without the asked alignment", 10, missing_alignment, false, Allocator_Error::None},
      {"growth", 40, 8, false, Allocator_Error::None},
      {"to zero", 0, 8, false, Allocator_Error::Mode_Not_Implemented},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Allocator_Mode mode : {Allocator_Mode::Resize, Allocator_Mode::Resize_Non_Zeroed}) {
      const uint64_t used = arena_.total_used;
      const auto [memory, error] = request(mode, c.size, c.alignment, block.data(), 16);
      EXPECT_EQ(error, c.error);
      // A refused resize returns no memory, so the checks below have nothing to look at.
      if (c.error != Allocator_Error::None) continue;
      EXPECT_EQ(memory.size(), static_cast<size_t>(c.size));
      EXPECT_EQ(memory.data() == block.data(), c.same_address);
      if (!c.same_address) {
        EXPECT_TRUE(is_multiple_of(memory.data(), c.alignment));
      }
      EXPECT_EQ(arena_.total_used == used, c.same_address);
      // Growth to 40 must keep 16 bytes and read zero in the other 24; a shrink to 10 keeps 10 and
      // leaves nothing for the zero check.
      EXPECT_TRUE(holds_pattern(memory.first(std::min<size_t>(16, memory.size())), 7));
      EXPECT_TRUE(reads_zero(memory.subspan(std::min<size_t>(16, memory.size()))));
    }
  }
}

TEST_F(ArenaTest, ResizeToTheSameSizeMovesABlockWithoutTheAlignment) {
  alloc(1);
  const auto block = alloc(16);  // right after the first byte of an aligned block: odd
  fill_pattern(block, 7);
  for (const Allocator_Mode mode : {Allocator_Mode::Resize, Allocator_Mode::Resize_Non_Zeroed}) {
    // The block covers offsets 1 to 16. The move pads from 17 to 24, the next multiple of 8. The
    // second mode resizes the same old block again, which still holds its pattern.
    const auto [memory, error] = request(mode, 16, 8, block.data(), 16);
    EXPECT_EQ(error, Allocator_Error::None);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.data()) % 8, 0u);
    EXPECT_EQ(memory.size(), 16u);
    EXPECT_TRUE(holds_pattern(memory, 7));
  }
}

TEST_F(ArenaTest, ResizeOfNullAllocates) {
  const auto [memory, error] = request(Allocator_Mode::Resize, 24, 8);
  EXPECT_EQ(error, Allocator_Error::None);
  EXPECT_EQ(memory.size(), 24u);
  // A new block starts aligned, so no padding is added to the 24 bytes.
  EXPECT_EQ(arena_.total_used, 24u);
}

TEST_F(ArenaTest, UnsupportedModesChangeNothing) {
  const auto block = alloc(32);
  const Arena before = arena_;
  struct Case {
    Allocator_Mode mode;
    Allocator_Error error;
  };
  // Mode 8 lies past the last enumerator. It falls through the switch and returns no memory and no
  // error, unlike the two modes that are refused by name.
  const Case cases[] = {
      {Allocator_Mode::Free, Allocator_Error::Mode_Not_Implemented},
      {Allocator_Mode::Query_Info, Allocator_Error::Mode_Not_Implemented},
      {static_cast<Allocator_Mode>(8), Allocator_Error::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode));
    const auto result = request(c.mode, 32, 8, block.data(), 32);
    EXPECT_EQ(result.memory.data(), nullptr);
    EXPECT_EQ(result.error, c.error);
    EXPECT_TRUE(arena_ == before);
  }
}

TEST_F(ArenaTest, FreeAllKeepsOnlyTheOldestBlockEmptied) {
  // Each 1000 bytes leave 24 in a block of 1024, so every further request of 1000 opens a new
  // block.
  arena_.minimum_block_size = 1024;
  const auto first = alloc(1000);
  std::memset(first.data(), 0xEE, first.size());
  alloc(1000);
  alloc(1000);
  ASSERT_EQ(block_count(arena_), 3);
  const Memory_Block* oldest = arena_.current_block->prev->prev;

  const auto result = request(Allocator_Mode::Free_All, 0, 0);
  EXPECT_EQ(result.error, Allocator_Error::None);
  // The newest and the middle block go back; the oldest stays for the next requests.
  EXPECT_EQ(backing_.count(Allocator_Mode::Free), 2);
  EXPECT_EQ(arena_.current_block, oldest);
  EXPECT_EQ(oldest->used, 0u);
  // `first` lies in the oldest block, so the span is still valid. Only the used part of that block
  // is cleared, since the rest was never handed out.
  EXPECT_TRUE(reads_zero(first));
  EXPECT_EQ(arena_.total_used, 0u);
  EXPECT_EQ(arena_.total_capacity, oldest->capacity);
  EXPECT_EQ(arena_.minimum_block_size, 1024u);
}

TEST_F(ArenaTest, FreeAllOfAnEmptyArenaLeavesItEmpty) {
  Arena empty{};
  // There is no oldest block to clear, so the missing block has to be tolerated.
  arena_free_all(&empty);
  EXPECT_TRUE(is_zero(empty));
}

TEST_F(ArenaTest, BlocksGoBackToTheAllocatorTheyCameFrom) {
  alloc(10);
  Recording_Allocator other;
  // Each block keeps a copy of the allocator it came from, and the Free goes there. Changing the
  // arena's allocator only affects blocks made later.
  arena_.backing_allocator = other.allocator();
  arena_destroy(&arena_);
  EXPECT_EQ(backing_.count(Allocator_Mode::Free), 1);
  EXPECT_TRUE(other.requests.empty());
  EXPECT_EQ(arena_.total_capacity, 0u);
  EXPECT_EQ(arena_.current_block, nullptr);
}

// A second request goes to a new block when its size rounded up to its alignment exceeds the
// room left, and also when the rounded size fits but the padding in front of it does not.
TEST_F(ArenaTest, NewBlockWhenTheRoundedSizeOrItsPaddingExceedsTheRoom) {
  struct Case {
    const char* what;
    // Also the capacity of the first block, since no first request is larger. The room left for
    // the second request follows from it.
    uint64_t minimum_block_size;
    int64_t first_size, first_alignment;
    int64_t second_size, second_alignment;
    int64_t second_offset;  // from the first allocation; -1: in a new block
  };
  // With 61 bytes and 56 used, 5 are left: a size of 5 at alignment 8 rounds up to 8 and moves on,
  // though it would fit without padding. With 60 bytes and 1 used, 48 fits in 59, but 15 bytes of
  // padding leave only 44. With 80 bytes, 64 are left after the padding, so the request lands at
  // offset 16.
  const Case cases[] = {
      {"rounded size exceeds the room", 61, 56, 8, 5, 8, -1},
      {"rounded size exceeds the room by one", 63, 56, 8, 1, 8, -1},
      {"unrounded size fits exactly", 61, 56, 8, 5, 1, 56},
      {"rounded size fits exactly", 64, 56, 8, 8, 8, 56},
      {"rounded size fits, its padding does not", 60, 1, 1, 48, 16, -1},
      {"padding and size fit", 80, 1, 1, 48, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arena arena{};
    arena.minimum_block_size = c.minimum_block_size;
    arena.backing_allocator = backing_.allocator();
    const auto first = arena_alloc(&arena, c.first_size, c.first_alignment).memory;
    const Memory_Block* first_block = arena.current_block;
    // The expected offsets and padding hold only if the data area starts at a multiple of 16, so
    // the case stops here if it does not.
    ASSERT_TRUE(is_multiple_of(first_block->base, 16));
    const uint64_t first_used = first_block->used;

    const auto [second, error] = arena_alloc(&arena, c.second_size, c.second_alignment);
    ASSERT_EQ(error, Allocator_Error::None);
    EXPECT_EQ(second.size(), static_cast<size_t>(c.second_size));
    EXPECT_TRUE(is_multiple_of(second.data(), c.second_alignment));
    if (c.second_offset < 0) {
      EXPECT_EQ(block_count(arena), 2);
      EXPECT_EQ(second.data(), arena.current_block->base);
      // Giving up on the older block must not have charged it for padding.
      EXPECT_EQ(first_block->used, first_used);
    } else {
      EXPECT_EQ(block_count(arena), 1);
      EXPECT_EQ(second.data() - first.data(), c.second_offset);
    }
    // The fixture destroys only arena_, so an arena made in a test has to be destroyed there.
    arena_destroy(&arena);
  }
}

TEST_F(ArenaTest, NewBlocksStartAlignedForAnyAlignment) {
  arena_.minimum_block_size = 64;
  for (const int64_t alignment : testing::ALIGNMENTS) {
    SCOPED_TRACE(::testing::Message() << "alignment " << alignment);
    // For alignment 64, 100 rounds up to 128. That is above the minimum of 64, so a new block for
    // it gets 128 bytes.
    const auto [memory, error] = request(Allocator_Mode::Alloc, 100, alignment);
    ASSERT_EQ(error, Allocator_Error::None);
    EXPECT_TRUE(is_multiple_of(memory.data(), alignment));
  }
}

TEST_F(ArenaTest, FailedBackingLeavesTheArenaUnchanged) {
  struct Case {
    const char* what;
    int64_t first_size;  // 0: fail on a fresh arena
  };
  const Case cases[] = {{"fresh arena", 0}, {"arena with a full block", 4 * MiB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording_Allocator backing;
    Arena arena{};
    arena.backing_allocator = backing.allocator();
    if (c.first_size > 0) arena_alloc(&arena, c.first_size, 1);
    // Fails the next request, whatever came before: number 1 on the fresh arena, number 2 once the
    // first block has been made.
    backing.fail_request_number = static_cast<int64_t>(backing.requests.size()) + 1;
    const Arena before = arena;

    const auto [memory, error] = arena_alloc(&arena, 100, 8);
    EXPECT_EQ(memory.data(), nullptr);
    EXPECT_EQ(error, Allocator_Error::Out_Of_Memory);
    // On the fresh arena this includes the minimum block size, which has to stay 0: the defaults
    // are written back only after the block was obtained.
    EXPECT_TRUE(arena == before);
    arena_destroy(&arena);
  }
}

TEST_F(ArenaTest, ImpossibleSizesRunOutOfMemory) {
  constexpr uint64_t TOP = std::numeric_limits<uint64_t>::max();
  // The first two overflow when rounded up to 16. The last rounds up to 2^63, the same as the
  // third, and that is more than the signed size of an allocator request can hold.
  const uint64_t sizes[] = {TOP, TOP - 8, uint64_t{1} << 63, (uint64_t{1} << 63) - 10};
  for (const uint64_t size : sizes) {
    const auto [memory, error] = arena_alloc(&arena_, size, 16);
    EXPECT_EQ(memory.data(), nullptr) << size;
    EXPECT_EQ(error, Allocator_Error::Out_Of_Memory) << size;
  }
  EXPECT_EQ(arena_.current_block, nullptr);
}

TEST(MemoryBlock, PlacementChecksRoomAndOverflow) {
  alignas(16) std::byte storage[64] = {};
  // Built by hand without an allocator: placing bytes in a block never asks for more memory.
  Memory_Block block{nullptr, {}, storage, 0, sizeof storage};
  EXPECT_EQ(alloc_from_memory_block(nullptr, 1, 1).error, Allocator_Error::Out_Of_Memory);
  EXPECT_EQ(alloc_from_memory_block(&block, 1, 1).memory.data(), storage);
  // One byte is used, so 15 bytes of padding lead to offset 16, and 8 more bytes make 24.
  EXPECT_EQ(alloc_from_memory_block(&block, 8, 16).memory.data(), storage + 16);
  EXPECT_EQ(block.used, 24u);
  // 40 bytes are left, so 41 is the smallest size that must be refused.
  EXPECT_EQ(alloc_from_memory_block(&block, 41, 1).error, Allocator_Error::Out_Of_Memory);
  // The room check subtracts the padding from the room and never adds to the size, so the largest
  // possible size cannot wrap around into one that fits.
  EXPECT_EQ(alloc_from_memory_block(&block, ~uint64_t{0}, 8).error, Allocator_Error::Out_Of_Memory);
  EXPECT_EQ(block.used, 24u);
  EXPECT_EQ(alloc_from_memory_block(&block, 40, 1).memory.size(), 40u);
  EXPECT_EQ(block.used, 64u);
}

TEST(MemoryBlock, DeallocOfNullOrOfABlockWithoutAllocatorDoesNothing) {
  memory_block_dealloc(nullptr);
  Memory_Block orphan{};
  // A block without a procedure has nowhere to go back to, so the call returns before using it.
  memory_block_dealloc(&orphan);
}

TEST(MemoryBlock, ImpossibleBlocksAreRefusedWithoutACall) {
  struct Case {
    const char* what;
    bool with_procedure;
    uint64_t capacity;
    uint64_t alignment;
  };
  // Each case trips a different check. 2^63 is a power of two but too large for a signed
  // alignment. The capacity just below the top overflows once the header is added, while 2^63 does
  // not overflow but exceeds the signed maximum.
  const Case cases[] = {
      {"no procedure", false, 100, 8},
      {"alignment not a power of two", true, 100, 24},
      {"alignment beyond any request", true, 100, uint64_t{1} << 63},
      {"capacity at the top of the range", true, ~uint64_t{0} - 8, 8},
      {"capacity beyond any request", true, uint64_t{1} << 63, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording_Allocator backing;
    const Allocator allocator = c.with_procedure ? backing.allocator() : Allocator{};
    const auto [block, error] = memory_block_alloc(allocator, c.capacity, c.alignment);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(error, Allocator_Error::Out_Of_Memory);
    EXPECT_TRUE(backing.requests.empty());
  }
}

TEST(MemoryBlock, DataAreaFollowsTheHeaderAtTheAlignment) {
  for (const int64_t alignment : testing::ALIGNMENTS) {
    SCOPED_TRACE(::testing::Message() << "alignment " << alignment);
    Recording_Allocator backing;
    const auto [block, error] = memory_block_alloc(backing.allocator(), 100, alignment);
    ASSERT_EQ(error, Allocator_Error::None);
    EXPECT_TRUE(is_multiple_of(block->base, alignment));
    EXPECT_GE(block->base - reinterpret_cast<std::byte*>(block),
              static_cast<ptrdiff_t>(sizeof(Memory_Block)));
    // The allocator is asked for 100 plus the header rounded up to the alignment, so a wider
    // alignment takes nothing from the data area.
    EXPECT_EQ(block->capacity, 100u);
    EXPECT_EQ(block->used, 0u);
    EXPECT_EQ(block->prev, nullptr);
    EXPECT_EQ(backing.requests[0].alignment, std::max<int64_t>(16, alignment));
    memory_block_dealloc(block);
    EXPECT_EQ(backing.count(Allocator_Mode::Free), 1);
  }
}

TEST(ArenaDeathTest, NonPowerOfTwoAlignmentStops) {
  if (testing::UNDER_THREAD_SANITIZER) GTEST_SKIP() << "a death test under ThreadSanitizer";
  // The alignment is checked before anything else: 3 & 2 is not 0, so the report comes before any
  // block is requested.
  EXPECT_EXIT(
      {
        Arena arena{};
        arena_alloc(&arena, 8, 3);
      },
      ::testing::KilledBySignal(SIGILL), "runtime assertion: non-power of two alignment\n$");
}

// The bytes that an allocator which breaks the Alloc contract leaves not zero.
struct Dirty_Bytes {
  const char* what;
  // Counted from the start of the block, where its header lies.
  size_t offset;
  size_t size;
};

// Hands out the same buffer for every allocating request, zero but for the Dirty_Bytes at
// `allocator_data`.
Allocator_Result dirty_allocator_proc(void* allocator_data, Allocator_Mode mode, int64_t size,
                                      int64_t, void*, int64_t, Source_Code_Location) {
  // Static, since the memory has to outlive the call that returns it.
  alignas(64) static std::byte buffer[256];
  // Oversized requests and other modes get no memory and no error.
  if (mode != Allocator_Mode::Alloc || size > static_cast<int64_t>(sizeof buffer)) return {};
  const auto& dirty = *static_cast<const Dirty_Bytes*>(allocator_data);
  // Clears what an earlier request left, so that only the chosen bytes differ from zero.
  std::memset(buffer, 0, sizeof buffer);
  std::memset(buffer + dirty.offset, 0xA5, dirty.size);
  return {{buffer, static_cast<size_t>(size)}};
}

TEST(MemoryBlockDeathTest, ABlockThatDoesNotReadZeroStops) {
  if (testing::UNDER_THREAD_SANITIZER) GTEST_SKIP() << "a death test under ThreadSanitizer";
  // One case per header member that is checked, so that each half of the condition in
  // memory_block_alloc has to catch its own.
  static constexpr Dirty_Bytes cases[] = {
      {"every byte", 0, 256},
      {"used", offsetof(Memory_Block, used), sizeof(Memory_Block::used)},
      {"prev", offsetof(Memory_Block, prev), sizeof(Memory_Block::prev)},
  };
  for (const Dirty_Bytes& dirty : cases) {
    SCOPED_TRACE(dirty.what);
    // The minimum of 64 keeps header and data within the 256-byte buffer. With the default block
    // size the procedure would return no memory, and the arena would report Out_Of_Memory before
    // it looked at the header.
    EXPECT_EXIT(
        {
          Arena arena{};
          arena.backing_allocator.procedure = dirty_allocator_proc;
          arena.backing_allocator.data = const_cast<Dirty_Bytes*>(&dirty);
          arena.minimum_block_size = 64;
          arena_alloc(&arena, 8, 8);
        },
        ::testing::KilledBySignal(SIGILL), "\\) runtime assertion\n$");
  }
}

TEST(DefaultTempAllocator, IsEachThreadsOwnAndStartsOverAfterDestroy) {
  std::thread([] {
    const Context& c = context();
    ASSERT_EQ(c.temp_allocator.data, &global_default_temp_allocator_data);
    // Nothing is set up in advance: the arena stays all zero until the first request.
    EXPECT_TRUE(is_zero(global_default_temp_allocator_data));

    // Goes through the procedure in the context, as callers do, and not through arena_alloc.
    const auto allocate = [&] {
      return c.temp_allocator.procedure(c.temp_allocator.data, Allocator_Mode::Alloc, 10, 1,
                                        nullptr, 0, Source_Code_Location::current());
    };
    EXPECT_EQ(allocate().error, Allocator_Error::None);
    EXPECT_EQ(global_default_temp_allocator_data.total_capacity, 4 * MiB);
    EXPECT_EQ(global_default_temp_allocator_data.backing_allocator.procedure, heap_allocator_proc);

    default_temp_allocator_destroy(&global_default_temp_allocator_data);
    // Goes further than arena_destroy, which would leave the backing allocator and the minimum
    // block size in place.
    EXPECT_TRUE(is_zero(global_default_temp_allocator_data));
    default_temp_allocator_destroy(nullptr);

    EXPECT_EQ(allocate().error, Allocator_Error::None);
    // The same capacity as the first time shows that the arena set itself up again from zero.
    EXPECT_EQ(global_default_temp_allocator_data.total_capacity, 4 * MiB);
    cleanup_runtime();
    EXPECT_TRUE(is_zero(global_default_temp_allocator_data));
  }).join();
}

TEST(DefaultTempAllocator, ContextlessCleanupDestroysThisThreadsArena) {
  std::thread([] {
    const Context& c = context();
    c.temp_allocator.procedure(c.temp_allocator.data, Allocator_Mode::Alloc, 10, 1, nullptr, 0,
                               Source_Code_Location::current());
    // Without a block in place, the check after the cleanup would pass even if the cleanup did
    // nothing.
    ASSERT_NE(global_default_temp_allocator_data.current_block, nullptr);
    _cleanup_runtime_contextless();
    EXPECT_TRUE(is_zero(global_default_temp_allocator_data));
  }).join();
}

}  // namespace
}  // namespace base::runtime
