/*
 * Exercises the address map and the growing array through their public calls, with a recording
 * allocator between container and heap so that a test can count, inspect and fail storage
 * requests. The request log is cumulative, so the expected counts depend on the order of calls
 * within a test. Neither container has a destructor that frees its block, so a test that obtains
 * storage calls destroy while the recording allocator is still alive. The death tests swap in a
 * procedure that returns a misaligned block and check both the panic text and the signal.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <unordered_map>

#include "base/runtime/allocator_testing.hpp"
#include "base/runtime/runtime.hpp"

namespace base::runtime {
namespace {

using testing::is_multiple_of;
using testing::Recording_Allocator;

const void* address(uintptr_t n) {
  return reinterpret_cast<const void*>(n);
}

// ---------------------------------------------------------------------------------------------
// Address_Map
// ---------------------------------------------------------------------------------------------

class AddressMapTest : public ::testing::Test {
 protected:
  // The map does not free its block by itself. A test that already called destroy is fine, because
  // a second call finds no storage and sends no request.
  ~AddressMapTest() override { map_.destroy(); }

  // Declared before map_, whose allocator holds this object's address: it is built first and
  // outlives the map.
  Recording_Allocator storage_;
  Address_Map<int64_t> map_{storage_.allocator()};
};

// Random inserts, replacements and removals (by key, or by the value find returned) against a
// standard map, over few enough keys that probe runs form and removals shift them back.
TEST_F(AddressMapTest, AgreesWithAReferenceMap) {
  std::unordered_map<const void*, int64_t> reference;
  std::mt19937_64 random{20240229};
  for (int step = 0; step < 20000; ++step) {
    // Multiples of 16 from 0 to 11184, so the null address takes part as well. The addresses are
    // never dereferenced.
    const void* key = address((random() % 700) * 16);
    const int64_t value = static_cast<int64_t>(random() % 1000);
    // Two of six choices remove and four insert, so the map fills up while removals keep breaking
    // into its runs.
    if (const uint64_t choice = random() % 6; choice < 2) {
      const int64_t* found = map_.find(key);
      if (choice == 0 && found != nullptr) {
        // The pointer is still valid here because nothing changed the map since find; a removal or
        // growth in between could move the entry.
        map_.remove_found(found);
      } else {
        // Also reached with absent keys, which must leave the map and its count alone.
        map_.remove(key);
      }
      reference.erase(key);
    } else {
      ASSERT_TRUE(map_.insert(key, value));
      reference[key] = value;
    }
    ASSERT_EQ(map_.size(), static_cast<int64_t>(reference.size())) << "step " << step;
  }
  for (const auto& [key, value] : reference) {
    const int64_t* found = map_.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
  // No key twice, each key known to the reference and equal sizes together prove that the walk
  // visits exactly the stored entries.
  std::set<const void*> walked;
  for (const auto [key, value] : map_) {
    EXPECT_TRUE(walked.insert(key).second) << "walked twice: " << key;
    EXPECT_EQ(value, reference.at(key));
  }
  EXPECT_EQ(walked.size(), reference.size());
}

TEST_F(AddressMapTest, NullIsAKeyLikeAnyOther) {
  // Nothing is allocated yet: lookup and removal must stop at the zero count, before they read the
  // null tag table.
  EXPECT_EQ(map_.find(nullptr), nullptr);
  map_.remove(nullptr);
  ASSERT_TRUE(map_.insert(nullptr, 5));
  ASSERT_NE(map_.find(nullptr), nullptr);
  EXPECT_EQ(*map_.find(nullptr), 5);
  map_.remove(nullptr);
  EXPECT_EQ(map_.find(nullptr), nullptr);
  EXPECT_EQ(map_.size(), 0);
}

TEST_F(AddressMapTest, StorageIsOneCacheLineAlignedBlockReplacedOnGrowth) {
  // The first block has 16 slots and takes 8 entries. The ninth would make 2 × 9 = 18 exceed 16,
  // so the map moves to 32 slots.
  for (uintptr_t i = 0; i < 9; ++i) map_.insert(address(i * 8), 0);
  // The first block, then its replacement, and the first block goes back.
  ASSERT_EQ(storage_.requests.size(), 3u);
  for (const auto& request : {storage_.requests[0], storage_.requests[1]}) {
    EXPECT_EQ(request.mode, Allocator_Mode::Alloc_Non_Zeroed);
    EXPECT_EQ(request.alignment, 64);
  }
  EXPECT_GT(storage_.requests[1].size, storage_.requests[0].size);
  EXPECT_EQ(storage_.requests[2].mode, Allocator_Mode::Free);
  // Free is told the size that was allocated. With 8-byte keys and values and one tag byte, 16
  // slots take 16 × 17 = 272 bytes and 32 slots take 544.
  EXPECT_EQ(storage_.requests[2].old_size, storage_.requests[0].size);

  map_.clear();
  EXPECT_EQ(map_.size(), 0);
  EXPECT_EQ(map_.find(address(0)), nullptr);
  EXPECT_EQ(storage_.requests.size(), 3u);
  map_.destroy();
  ASSERT_EQ(storage_.requests.size(), 4u);
  EXPECT_EQ(storage_.requests[3].mode, Allocator_Mode::Free);
  EXPECT_EQ(storage_.requests[3].old_size, storage_.requests[1].size);
}

TEST_F(AddressMapTest, FailedGrowthLeavesTheMapUnchanged) {
  for (uintptr_t i = 0; i < 8; ++i) ASSERT_TRUE(map_.insert(address(i), int64_t(i)));
  // Eight entries fill the 16 slots to their limit, so the next new key causes the next request,
  // and that one fails.
  storage_.fail_request_number = static_cast<int64_t>(storage_.requests.size()) + 1;
  EXPECT_FALSE(map_.insert(address(100), 100));
  EXPECT_EQ(map_.size(), 8);
  EXPECT_EQ(map_.find(address(100)), nullptr);
  for (uintptr_t i = 0; i < 8; ++i) EXPECT_EQ(*map_.find(address(i)), int64_t(i));
  EXPECT_TRUE(map_.insert(address(3), 33));  // a replacement needs no room
  EXPECT_EQ(*map_.find(address(3)), 33);
}

TEST_F(AddressMapTest, InsertSlotHandsOutTheSlotOfAKey) {
  int64_t* slot = map_.insert_slot(address(32));
  ASSERT_NE(slot, nullptr);
  *slot = 9;
  EXPECT_EQ(*map_.find(address(32)), 9);
  // The pointer holds only while the map neither grows nor removes entries; here the key is found
  // again, so nothing moves.
  EXPECT_EQ(map_.insert_slot(address(32)), slot);  // the same key, the same slot
  EXPECT_EQ(map_.size(), 1);
}

TEST(AddressMap, AdoptsTheContextsAllocatorWhenUnset) {
  Recording_Allocator storage;
  Context c = context();
  c.allocator = storage.allocator();
  Address_Map<int64_t> map;
  {
    const Context_Scope scope{c};
    ASSERT_TRUE(map.insert(address(16), 1));
  }
  // The allocator was recorded at the first growth, so destroy still reaches it after the scope
  // has ended.
  EXPECT_EQ(map.allocator().data, &storage);
  EXPECT_EQ(storage.requests.size(), 1u);
  map.destroy();
  EXPECT_EQ(storage.requests.size(), 2u);
}

TEST(AddressMap, WithoutAnyAllocatorStoresNothing) {
  Context c = context();
  c.allocator = {};
  const Context_Scope scope{c};
  Address_Map<int64_t> map;
  EXPECT_FALSE(map.insert(address(16), 1));
  EXPECT_EQ(map.size(), 0);
  EXPECT_EQ(map.begin(), map.end());
  // With no storage, destroy returns before it would call the unset procedure.
  map.destroy();
}

// Hands out a block one byte past a cache line.
Allocator_Result misaligned_proc(void*, Allocator_Mode, int64_t, int64_t, void*, int64_t,
                                 Source_Code_Location) {
  // The array starts on a 64-byte boundary, so one byte further misses both the 64 the map needs
  // and the alignment of int64_t.
  alignas(64) static std::byte storage[4096];
  return {{storage + 1, 1024}};
}

TEST(AddressMapDeathTest, MisalignedStorageIsAPanic) {
  if (testing::UNDER_THREAD_SANITIZER) GTEST_SKIP() << "a death test under ThreadSanitizer";
  Address_Map<int64_t> map{{misaligned_proc, nullptr}};
  const Source_Code_Location where{"tracker.cpp", 7, 9, "insert"};
  // The insert runs in a child process, so the map in the parent never gets storage and needs no
  // destroy. The expected text also shows that the caller's location travels through insert and
  // grow to the panic.
  EXPECT_EXIT(map.insert(address(1), 1, where), ::testing::KilledBySignal(SIGILL),
              "^tracker.cpp\\(7:9\\) panic: allocation not aligned to a cache line\n$");
}

// ---------------------------------------------------------------------------------------------
// Dynamic_Array
// ---------------------------------------------------------------------------------------------

struct Pair {
  int64_t a;
  int32_t b;
};

TEST(DynamicArray, GrowsToTwiceThePreviousCapacityPlusEightKeepingItsElements) {
  Recording_Allocator storage;
  Dynamic_Array<Pair> array{storage.allocator()};
  // One element more than the third capacity of 56, which forces the fourth growth.
  for (int32_t i = 0; i < 57; ++i) ASSERT_TRUE(array.append({i * 10, i}));
  EXPECT_EQ(array.size(), 57);
  EXPECT_EQ(array.capacity(), 120);  // 8, 24, 56, 120

  const int64_t element = sizeof(Pair);
  ASSERT_EQ(storage.requests.size(), 4u);
  // With no block yet, mem_resize asks for a new one; the later growths hand over the old block
  // and its size.
  EXPECT_EQ(storage.requests[0].mode, Allocator_Mode::Alloc);
  EXPECT_EQ(storage.requests[0].size, 8 * element);
  EXPECT_EQ(storage.requests[0].alignment, int64_t{alignof(Pair)});
  EXPECT_EQ(storage.requests[3].mode, Allocator_Mode::Resize);
  EXPECT_EQ(storage.requests[3].old_size, 56 * element);
  EXPECT_EQ(storage.requests[3].size, 120 * element);

  int32_t expected = 0;
  for (const Pair& pair : array) {
    EXPECT_EQ(pair.a, expected * 10);
    EXPECT_EQ(pair.b, expected++);
  }
  EXPECT_EQ(array.items()[56].b, 56);

  // The array frees by resizing to zero bytes, which mem_resize turns into a Free request.
  array.destroy();
  ASSERT_EQ(storage.requests.size(), 5u);
  EXPECT_EQ(storage.requests[4].mode, Allocator_Mode::Free);
  EXPECT_EQ(storage.requests[4].old_size, 120 * element);
  EXPECT_EQ(array.size(), 0);
  EXPECT_EQ(array.capacity(), 0);
}

TEST(DynamicArray, AdoptsTheContextsAllocatorWhenUnset) {
  Recording_Allocator storage;
  Context c = context();
  c.allocator = storage.allocator();
  Dynamic_Array<int64_t> array;
  {
    const Context_Scope scope{c};
    ASSERT_TRUE(array.append(1));
  }
  EXPECT_EQ(array.allocator().data, &storage);
  EXPECT_EQ(storage.requests.size(), 1u);
  array.destroy();
}

TEST(DynamicArrayDeathTest, MisalignedStorageIsAPanic) {
  if (testing::UNDER_THREAD_SANITIZER) GTEST_SKIP() << "a death test under ThreadSanitizer";
  Dynamic_Array<int64_t> array{{misaligned_proc, nullptr}};
  const Source_Code_Location where{"tracker.cpp", 7, 9, "append"};
  EXPECT_EXIT(array.append(1, where), ::testing::KilledBySignal(SIGILL),
              "^tracker.cpp\\(7:9\\) panic: allocation not aligned to its element type\n$");
}

TEST(DynamicArray, FailedGrowthLeavesTheArrayUnchanged) {
  Recording_Allocator storage;
  Dynamic_Array<int64_t> array{storage.allocator()};
  for (int64_t i = 0; i < 8; ++i) array.append(i);
  // The first append made request 1 for 8 elements, so the ninth append makes request 2. Its
  // out-of-memory error is passed on without an attempt to copy, and the later Free is request 3,
  // which goes through.
  storage.fail_request_number = 2;
  EXPECT_FALSE(array.append(8));
  EXPECT_EQ(array.size(), 8);
  EXPECT_EQ(array.capacity(), 8);
  EXPECT_EQ(array.items().back(), 7);
  array.destroy();
}

}  // namespace
}  // namespace base::runtime
