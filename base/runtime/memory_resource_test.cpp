/*
 * Checks both directions of the bridge by watching what arrives at the far end. For an Allocator
 * over a memory_resource, a resource that lists its live blocks compares each deallocation with
 * the allocation it belongs to, and an empty list afterwards shows that all was given back. For a
 * memory_resource over an Allocator, a recording allocator keeps the requests in order, and the
 * tests read mode, size, alignment and line from them by index. Both helpers can be told to
 * refuse, which exercises the error results and the exceptions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <vector>

#include "base/runtime/allocator_testing.hpp"
#include "base/runtime/runtime.hpp"

namespace base::runtime {
namespace {

using testing::Recording_Allocator;

// A memory_resource that records what it is asked and checks that every deallocation names a
// live block with the size and alignment it was allocated with.
class Checking_Resource final : public std::pmr::memory_resource {
 public:
  struct Block {
    void* memory;
    size_t bytes;
    size_t alignment;
  };
  std::vector<Block> live;
  // Counts successful allocations and is never lowered, unlike the length of the live list.
  int64_t allocations = 0;
  // While set, each allocation throws, so one resource can first succeed and then fail within a
  // test.
  bool fail = false;

 private:
  // The throw comes before anything is recorded, so a refused request leaves the list and the
  // count unchanged.
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (fail) throw std::bad_alloc{};
    void* memory = std::pmr::new_delete_resource()->allocate(bytes, alignment);
    live.push_back({memory, bytes, alignment});
    ++allocations;
    return memory;
  }
  void do_deallocate(void* memory, size_t bytes, size_t alignment) override {
    const auto block =
        std::find_if(live.begin(), live.end(), [&](const Block& b) { return b.memory == memory; });
    // ASSERT_NE returns from the function on an unknown address, so the end iterator is not
    // dereferenced below. The two EXPECT checks carry on, so a mismatch is reported and the block
    // still leaves the list.
    ASSERT_NE(block, live.end());
    EXPECT_EQ(block->bytes, bytes);
    EXPECT_EQ(block->alignment, alignment);
    live.erase(block);
    std::pmr::new_delete_resource()->deallocate(memory, bytes, alignment);
  }
  // Each object has its own live list, so a block can go back only to the object it came from.
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

TEST(MemoryResourceAllocator, ConformsAndGivesEveryBlockBackAsItWasTaken) {
  Checking_Resource resource;
  testing::check_allocator_conformance(memory_resource_allocator(&resource),
                                       MEMORY_RESOURCE_ALLOCATOR_FEATURES);
  EXPECT_TRUE(resource.live.empty());
  // Without this, the empty list above would also pass if no request had reached the resource.
  EXPECT_GT(resource.allocations, 0);
}

TEST(MemoryResourceAllocator, FreesWithoutTheSizeAndAlignmentAndFailsAsAResult) {
  Checking_Resource resource;
  const Allocator allocator = memory_resource_allocator(&resource);
  // Alignment 256 is larger than the 16-byte header, so the block starts 256 bytes into a piece of
  // 356. Stepping back only 16 bytes on Free would name an address missing from the live list.
  const auto [memory, error] = allocator.procedure(allocator.data, Allocator_Mode::Alloc, 100, 256,
                                                   nullptr, 0, Source_Code_Location::current());
  ASSERT_EQ(error, Allocator_Error::None);
  // Free carries neither size nor alignment; the block remembers both.
  EXPECT_EQ(allocator
                .procedure(allocator.data, Allocator_Mode::Free, 0, 0, memory.data(), 0,
                           Source_Code_Location::current())
                .error,
            Allocator_Error::None);
  EXPECT_TRUE(resource.live.empty());

  resource.fail = true;
  // The resource throws std::bad_alloc inside the noexcept procedure; it must come out as an error
  // with null memory.
  const Allocator_Result failed = allocator.procedure(allocator.data, Allocator_Mode::Alloc, 100, 8,
                                                      nullptr, 0, Source_Code_Location::current());
  EXPECT_EQ(failed.error, Allocator_Error::Out_Of_Memory);
  EXPECT_EQ(failed.memory.data(), nullptr);
  // Both pairs are refused before the resource is asked: -1 for its sign, 3 because it is not a
  // power of two.
  for (const auto& [size, alignment] : {std::pair<int64_t, int64_t>{-1, 8}, {8, 3}}) {
    EXPECT_EQ(allocator
                  .procedure(allocator.data, Allocator_Mode::Alloc, size, alignment, nullptr, 0,
                             Source_Code_Location::current())
                  .error,
              Allocator_Error::Out_Of_Memory);
  }
  EXPECT_EQ(allocator
                .procedure(allocator.data, Allocator_Mode::Free_All, 0, 0, nullptr, 0,
                           Source_Code_Location::current())
                .error,
            Allocator_Error::Mode_Not_Implemented);
}

TEST(AllocatorMemoryResource, TakesEachBlockFromTheAllocatorWithItsSizeAndLocation) {
  Recording_Allocator recording;
  // The resource's default location argument is taken where it is declared, so that declaration
  // must stay on the very next line.
  const int32_t line = __LINE__ + 1;
  Allocator_Memory_Resource resource{recording.allocator()};
  {
    // The inner scope destroys the vector, so its Free is recorded before the checks.
    std::pmr::vector<int64_t> numbers{&resource};
    numbers.reserve(10);
  }
  // An ASSERT, because the lines below index into the requests.
  ASSERT_EQ(recording.requests.size(), 2u);
  const testing::Request& alloc = recording.requests[0];
  EXPECT_EQ(alloc.mode, Allocator_Mode::Alloc_Non_Zeroed);
  // Room for 10 elements of 8 bytes each.
  EXPECT_EQ(alloc.size, 80);
  EXPECT_EQ(alloc.alignment, 8);
  EXPECT_EQ(alloc.line, line);
  const testing::Request& free = recording.requests[1];
  EXPECT_EQ(free.mode, Allocator_Mode::Free);
  EXPECT_EQ(free.old_size, 80);
  EXPECT_EQ(free.line, line);
}

TEST(AllocatorMemoryResource, AsksForAllocWhenTheAllocatorLacksTheNonZeroedMode) {
  Recording_Allocator recording;
  // Sets bit 6, the one for Alloc_Non_Zeroed.
  recording.unsupported = {1u << static_cast<int>(Allocator_Mode::Alloc_Non_Zeroed)};
  Allocator_Memory_Resource resource{recording.allocator()};
  // Size 0 also shows the rounding up to 1 byte.
  void* memory = resource.allocate(0);
  EXPECT_NE(memory, nullptr);
  resource.deallocate(memory, 0);
  // The refused Alloc_Non_Zeroed, the Alloc that replaces it, and the Free.
  ASSERT_EQ(recording.requests.size(), 3u);
  EXPECT_EQ(recording.requests[1].mode, Allocator_Mode::Alloc);
  EXPECT_EQ(recording.requests[1].size, 1);
}

TEST(AllocatorMemoryResource, ThrowsBadAllocWhenTheAllocatorHasNoMemory) {
  Recording_Allocator recording;
  // An error other than Mode_Not_Implemented is not retried, so one refused request is enough for
  // the throw.
  recording.fail_request_number = 1;
  Allocator_Memory_Resource resource{recording.allocator()};
  EXPECT_THROW((void)resource.allocate(16), std::bad_alloc);
  // With a null procedure the throw comes without any request.
  Allocator_Memory_Resource nothing{Allocator{}};
  EXPECT_THROW((void)nothing.allocate(16), std::bad_alloc);
}

TEST(AllocatorMemoryResource, EqualWhenTheAllocatorsAre) {
  Recording_Allocator a;
  Recording_Allocator b;
  const Allocator_Memory_Resource first{a.allocator()};
  // Made on a different line from the first, so the two differ in location and must still be
  // equal.
  const Allocator_Memory_Resource second{a.allocator()};
  const Allocator_Memory_Resource third{b.allocator()};
  EXPECT_TRUE(first.is_equal(second));
  EXPECT_FALSE(first.is_equal(third));
  // A resource of another class, for which the dynamic_cast in do_is_equal gives null.
  EXPECT_FALSE(first.is_equal(*std::pmr::new_delete_resource()));
}

TEST(AllocatorMemoryResource, TakesTheContextsAllocatorByDefault) {
  Recording_Allocator recording;
  Context copy = context();
  copy.allocator = recording.allocator();
  // Must come before the resource, whose default argument reads the context at construction. The
  // copy is declared earlier and so outlives the scope.
  const Context_Scope scope{copy};
  const Allocator_Memory_Resource resource;
  EXPECT_EQ(resource.allocator().data, &recording);
}

}  // namespace
}  // namespace base::runtime
