/*
 * Checks that a scratch scope puts an arena back to the position it had when the scope opened, and
 * that a thread's scratch arena returns its blocks when the thread ends. The fixture tests work on
 * an arena of their own, so block counts and totals start from zero. The later tests use the
 * thread's scratch arena and run in a thread of their own, so they neither see nor disturb the
 * main thread's. Frees made at thread end are counted only after the join, when the thread's
 * destructors have run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "base/runtime/allocator_testing.hpp"
#include "base/runtime/runtime.hpp"

namespace base::runtime {
namespace {

using testing::fill_pattern;
using testing::holds_pattern;
using testing::reads_zero;
using testing::Recording_Allocator;

constexpr uint64_t MiB = 1024 * 1024;

int64_t block_count(const Arena& arena) {
  int64_t count = 0;
  for (const Memory_Block* block = arena.current_block; block != nullptr; block = block->prev) {
    ++count;
  }
  return count;
}

// An arena with small blocks over a recording heap allocator, so that a scope can cross blocks
// and every block returned shows up as a Free.
class ScratchScopeTest : public ::testing::Test {
 protected:
  ScratchScopeTest() {
    arena_.backing_allocator = backing_.allocator();
    arena_.minimum_block_size = 1024;
  }
  // The body runs before the members are destroyed, so `backing_` is still alive to take the
  // blocks back.
  ~ScratchScopeTest() override { arena_destroy(&arena_); }

  // Alignment 1 leaves no padding between requests, so the tests can expect exact sums, such as 10
  // + 20 = 30 bytes used.
  std::span<std::byte> alloc(uint64_t size) {
    const auto [memory, error] = arena_alloc(&arena_, size, 1);
    EXPECT_EQ(error, Allocator_Error::None);
    return memory;
  }

  Recording_Allocator backing_;
  Arena arena_{};
};

TEST_F(ScratchScopeTest, ReleasesWhatItHandedOutAndKeepsWhatCameBefore) {
  const std::span<std::byte> before = alloc(100);
  fill_pattern(before, 1);
  Memory_Block* const block = arena_.current_block;
  {
    Scratch_Scope scope{&arena_};
    // These bytes go into the block that already holds `before`, taking it from 100 to 400 used;
    // the scope has to zero them, not free them.
    fill_pattern(alloc(300), 2);
    fill_pattern(alloc(900), 3);   // a second block
    fill_pattern(alloc(2000), 4);  // a third, larger than the minimum
    EXPECT_EQ(block_count(arena_), 3);
  }
  EXPECT_EQ(arena_.current_block, block);
  EXPECT_EQ(block_count(arena_), 1);
  EXPECT_EQ(block->used, 100u);
  EXPECT_EQ(arena_.total_used, 100u);
  EXPECT_EQ(arena_.total_capacity, block->capacity);
  EXPECT_EQ(backing_.count(Allocator_Mode::Free), 2);
  EXPECT_TRUE(holds_pattern(before, 1));
  // The arena's bytes above its position read zero again, and the next request reuses them.
  EXPECT_TRUE(reads_zero({block->base + block->used, block->capacity - block->used}));
  EXPECT_EQ(alloc(10).data(), before.data() + 100);
}

TEST_F(ScratchScopeTest, NestedScopesEachReleaseTheirOwn) {
  alloc(10);
  Scratch_Scope outer{&arena_};
  const std::span<std::byte> kept = alloc(20);
  fill_pattern(kept, 5);
  {
    Scratch_Scope inner{&arena_};
    // 30 + 1000 passes the 1024-byte minimum, so the inner scope has a block to return.
    alloc(1000);
  }
  EXPECT_EQ(arena_.total_used, 30u);
  EXPECT_EQ(block_count(arena_), 1);
  EXPECT_TRUE(holds_pattern(kept, 5));
}

// The scope records a null block here, so its destructor takes the free-all path instead of
// rewinding to a position.
TEST_F(ScratchScopeTest, OnAnEmptyArenaKeepsTheOldestBlockEmptyForTheNextScope) {
  {
    Scratch_Scope scope{&arena_};
    alloc(600);
    alloc(600);
  }
  // An assertion that stops the test, since the next line dereferences the block.
  ASSERT_EQ(block_count(arena_), 1);
  EXPECT_EQ(arena_.current_block->used, 0u);
  EXPECT_EQ(arena_.total_used, 0u);
  {
    Scratch_Scope scope{&arena_};
    alloc(600);
  }
  EXPECT_EQ(backing_.count(Allocator_Mode::Alloc), 2);  // no block asked for the second time
}

TEST_F(ScratchScopeTest, LeavesAnArenaFreedInsideItAsItFindsIt) {
  alloc(600);
  alloc(600);
  Memory_Block* const newest = arena_.current_block;
  {
    Scratch_Scope scope{&arena_};
    arena_free_all(&arena_);  // returns the newest block, which the scope recorded
    alloc(40);
  }
  // `newest` has been returned by now, so only its address may be compared.
  EXPECT_NE(arena_.current_block, newest);
  EXPECT_EQ(arena_.total_used, 40u);
}

TEST(ScratchScope, UsesTheContextsScratchArenaAndNothingElse) {
  std::thread([] {
    const Allocator scratch = context().temp_allocator;
    const auto allocate = [&] {
      return scratch.procedure(scratch.data, Allocator_Mode::Alloc, 64, 1, nullptr, 0,
                               Source_Code_Location::current());
    };
    ASSERT_EQ(allocate().error, Allocator_Error::None);
    {
      Scratch_Scope scope;
      for (int i = 0; i < 1000; ++i) ASSERT_EQ(allocate().error, Allocator_Error::None);
    }
    EXPECT_EQ(global_default_temp_allocator_data.total_used, 64u);

    // A temp allocator that is no arena: the scope records nothing and touches nothing.
    Recording_Allocator other;
    Context copy = context();
    copy.temp_allocator = other.allocator();
    // Declared after `other`, so it ends before the allocator that its context refers to.
    Context_Scope context_scope{copy};
    { Scratch_Scope scope; }
    EXPECT_TRUE(other.requests.empty());
    EXPECT_EQ(global_default_temp_allocator_data.total_used, 64u);
  }).join();
}

TEST(ScratchArena, IsReleasedWhenItsThreadEnds) {
  Recording_Allocator backing;
  std::thread([&] {
    // Set inside the thread and before its first request, so that both blocks come from `backing`.
    global_default_temp_allocator_data.backing_allocator = backing.allocator();
    const Allocator scratch = context().temp_allocator;
    scratch.procedure(scratch.data, Allocator_Mode::Alloc, 5 * MiB, 1, nullptr, 0,
                      Source_Code_Location::current());
    scratch.procedure(scratch.data, Allocator_Mode::Alloc, 10, 1, nullptr, 0,
                      Source_Code_Location::current());
  }).join();
  EXPECT_EQ(backing.count(Allocator_Mode::Alloc), 2);
  EXPECT_EQ(backing.count(Allocator_Mode::Free), 2);
}

TEST(ScratchArena, ThatWasDestroyedBeforeItsThreadEndedIsNotReleasedTwice) {
  Recording_Allocator backing;
  std::thread([&] {
    global_default_temp_allocator_data.backing_allocator = backing.allocator();
    const Allocator scratch = context().temp_allocator;
    scratch.procedure(scratch.data, Allocator_Mode::Alloc, 10, 1, nullptr, 0,
                      Source_Code_Location::current());
    // The release at thread end still runs after this call and must find no block left to free.
    cleanup_runtime();
  }).join();
  EXPECT_EQ(backing.count(Allocator_Mode::Free), 1);
}

}  // namespace
}  // namespace base::runtime
