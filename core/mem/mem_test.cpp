/*
 * Checks the two allocator helpers by looking at the requests a recording allocator receives and
 * at what comes back when it is told to fail. Null procedures and null blocks are covered too,
 * where no request may be made at all.
 */
#include "core/mem/mem.hpp"

#include <gtest/gtest.h>

#include "base/runtime/allocator_testing.hpp"

namespace core::mem {
namespace {

using base::runtime::testing::Recording_Allocator;

TEST(QueryFeatures, AsksTheAllocatorThroughAnEmptySet) {
  EXPECT_EQ(query_features(Allocator{}).bits, 0);
  // 0xDB has bits 0, 1, 3, 4, 6 and 7 set, so a change to the modes the heap allocator reports
  // fails here.
  EXPECT_EQ(query_features(base::runtime::heap_allocator()).bits, 0xDB);

  Recording_Allocator recording;
  // A value unlike the heap's 0xDB, so the answer can only have come from this allocator.
  recording.reported_features = Allocator_Mode_Set{0x42};
  EXPECT_EQ(query_features(recording.allocator()).bits, 0x42);
  ASSERT_EQ(recording.requests.size(), 1u);
  const auto& request = recording.requests[0];
  EXPECT_EQ(request.mode, Allocator_Mode::Query_Features);
  EXPECT_EQ(request.size, 0);
  EXPECT_EQ(request.alignment, 0);
  // This is the address of the set the helper wants filled, not a block.
  EXPECT_NE(request.old_memory, nullptr);
}

TEST(QueryFeatures, IgnoresTheAllocatorsErrorAndKeepsWhatItWrote) {
  Recording_Allocator failing;
  failing.fail_request_number = 1;
  EXPECT_EQ(query_features(failing.allocator()).bits, 0);
}

TEST(FreeWithSize, CallsOnlyForABlock) {
  Recording_Allocator recording;
  EXPECT_EQ(free_with_size(nullptr, 16, recording.allocator()), Allocator_Error::None);
  // Only supplies a non-null address; with a null procedure nothing tries to free it.
  int dummy = 0;
  EXPECT_EQ(free_with_size(&dummy, 16, Allocator{}), Allocator_Error::None);
  EXPECT_TRUE(recording.requests.empty());

  // Allocated straight from the heap procedure, so the recorder's list holds the Free alone.
  const auto block =
      base::runtime::heap_allocator_proc(nullptr, Allocator_Mode::Alloc, 16, 8, nullptr, 0, {});
  EXPECT_EQ(free_with_size(block.memory.data(), 16, recording.allocator()), Allocator_Error::None);
  ASSERT_EQ(recording.requests.size(), 1u);
  EXPECT_EQ(recording.requests[0].mode, Allocator_Mode::Free);
  EXPECT_EQ(recording.requests[0].old_memory, block.memory.data());
  EXPECT_EQ(recording.requests[0].old_size, 16);
  EXPECT_EQ(recording.requests[0].size, 0);
  EXPECT_EQ(recording.requests[0].alignment, 0);
}

TEST(FreeWithSize, ReturnsTheAllocatorsError) {
  Recording_Allocator failing;
  failing.fail_request_number = 1;
  failing.failure = Allocator_Error::Mode_Not_Implemented;
  int dummy = 0;
  EXPECT_EQ(free_with_size(&dummy, 4, failing.allocator()), Allocator_Error::Mode_Not_Implemented);
}

}  // namespace
}  // namespace core::mem
