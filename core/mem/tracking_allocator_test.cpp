/*
 * Checks the tracking allocator by sending it requests and comparing what it records, what it
 * hands back and what reaches the allocator behind it. The fixtures put a tracker over a recording
 * allocator or an arena and keep its records on the heap, so that storage for the records does not
 * show up among the backing requests. Tests outside the fixtures build their own tracker, because
 * their subject is the storage allocator, a misuse that stops the process, a failing backing
 * allocator or several threads. Destroying a tracker gives back only its records, so blocks still
 * live must be released by the test or by its arena.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory_resource>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/runtime/allocator_testing.hpp"
#include "core/mem/mem.hpp"

namespace core::mem {
namespace {

using base::runtime::Allocator_Query_Info;
using base::runtime::Arena;
using base::runtime::arena_allocator_proc;
using base::runtime::heap_allocator;
using base::runtime::testing::Recording_Allocator;

// The two locations differ in every field, so a test can tell which of two requests an entry came
// from. The death test's pattern spells out the file, line and column of HERE and has to change
// with it.
constexpr Source_Code_Location HERE{"here.cpp", 10, 1, "caller"};
constexpr Source_Code_Location THERE{"there.cpp", 20, 2, "other"};

// Everything a tracker records, in a comparable order.
struct Records {
  std::vector<Tracking_Allocator_Entry> live;
  std::vector<Tracking_Allocator_Bad_Free_Entry> bad_frees;
  bool operator==(const Records&) const = default;
};

// Takes a copy, so a snapshot stays as it was while later requests change the tracker. Live
// entries are sorted by address to make the comparison independent of the table's iteration order;
// bad frees are left in order of arrival, since that order is part of what is tested.
Records records_of(const Tracking_Allocator& tracker) {
  Records records;
  for (const auto [address, entry] : tracker.live_allocations) records.live.push_back(entry);
  std::sort(records.live.begin(), records.live.end(),
            [](const auto& a, const auto& b) { return a.memory < b.memory; });
  records.bad_frees.assign(tracker.bad_frees.begin(), tracker.bad_frees.end());
  return records;
}

const Tracking_Allocator_Entry* entry_of(const Tracking_Allocator& tracker, const void* memory) {
  return tracker.live_allocations.find(memory);
}

// A tracker in front of a backing allocator of the test's choice, its records on the heap.
class TrackingAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { init(backing_.allocator()); }
  void TearDown() override { tracking_allocator_destroy(&tracker_); }

  // May be called again on the same tracker to change its backing allocator, as long as nothing
  // has been recorded yet. The heap serves both records, so neither has to adopt the context's
  // allocator.
  void init(Allocator backing) { tracking_allocator_init(&tracker_, backing, heap_allocator()); }

  // The defaults make the short calls meaningful: a Free without further arguments is a Free of
  // null, and a Query_Info without them has a null operand.
  Allocator_Result request(Allocator_Mode mode, int64_t size = 0, int64_t alignment = 0,
                           void* old_memory = nullptr, int64_t old_size = 0,
                           Source_Code_Location location = HERE) {
    return tracking_allocator_proc(&tracker_, mode, size, alignment, old_memory, old_size,
                                   location);
  }

  Recording_Allocator backing_;
  Tracking_Allocator tracker_{};
};

TEST_F(TrackingAllocatorTest, ConformsOverTheHeapAndEndsEmpty) {
  base::runtime::testing::check_allocator_conformance(tracking_allocator(&tracker_),
                                                      TRACKING_ALLOCATOR_FEATURES);
  EXPECT_EQ(tracker_.live_allocations.size(), 0);
  EXPECT_EQ(tracker_.bad_frees.size(), 0);
}

TEST_F(TrackingAllocatorTest, InitAllocatesNothingAndReadsTheBackingFeatures) {
  EXPECT_EQ(tracker_.backing.data, &backing_);
  EXPECT_EQ(tracker_.live_allocations.allocator().procedure, heap_allocator().procedure);
  EXPECT_EQ(tracker_.bad_frees.allocator().procedure, heap_allocator().procedure);
  // Init makes a single request, the feature query that decides clear_on_free_all. Setting the
  // allocators of the two records asks for no storage.
  ASSERT_EQ(backing_.requests.size(), 1u);
  EXPECT_EQ(backing_.requests[0].mode, Allocator_Mode::Query_Features);
  EXPECT_FALSE(tracker_.clear_on_free_all);  // the heap does not report Free_All

  Recording_Allocator with_free_all;
  with_free_all.reported_features = base::runtime::make_mode_set({Allocator_Mode::Free_All});
  init(with_free_all.allocator());
  EXPECT_TRUE(tracker_.clear_on_free_all);
  // Init only ever sets the flag to true. Going back to a backing allocator without Free_All
  // therefore leaves it on, and a caller who wants it off has to clear it by hand.
  init(backing_.allocator());
  EXPECT_TRUE(tracker_.clear_on_free_all);  // never set back to false
}

TEST_F(TrackingAllocatorTest, AllocRecordsAndFreeForgets) {
  const auto [memory, error] = request(Allocator_Mode::Alloc, 16, 32);
  ASSERT_EQ(error, Allocator_Error::None);
  const Tracking_Allocator_Entry* entry = entry_of(tracker_, memory.data());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(*entry, (Tracking_Allocator_Entry{memory.data(), 16, 32, Allocator_Mode::Alloc,
                                              Allocator_Error::None, HERE}));

  const auto freed = request(Allocator_Mode::Free, 0, 0, memory.data(), 16, THERE);
  EXPECT_EQ(freed.error, Allocator_Error::None);
  EXPECT_EQ(tracker_.live_allocations.size(), 0);
  EXPECT_EQ(backing_.count(Allocator_Mode::Free), 1);
  EXPECT_EQ(backing_.requests.back().line, THERE.line);
}

// The first Free removes the entry, so the second finds no record of a non-null address and is
// taken for a bad free. It still answers with no error and an empty span: the caller learns of it
// only from bad_frees. The block is made with Alloc_Non_Zeroed, which is recorded on another path
// than Alloc but forgotten by the same Free.
TEST_F(TrackingAllocatorTest, SecondFreeIsABadFreeThatStopsHere) {
  void* memory = request(Allocator_Mode::Alloc_Non_Zeroed, 16, 8).memory.data();
  request(Allocator_Mode::Free, 0, 0, memory, 16);
  const size_t backing_requests = backing_.requests.size();

  const auto [result, error] = request(Allocator_Mode::Free, 0, 0, memory, 16, THERE);
  EXPECT_EQ(result.data(), nullptr);
  EXPECT_EQ(error, Allocator_Error::None);
  EXPECT_EQ(backing_.requests.size(), backing_requests);
  ASSERT_EQ(tracker_.bad_frees.size(), 1);
  EXPECT_EQ(tracker_.bad_frees.items()[0], (Tracking_Allocator_Bad_Free_Entry{memory, THERE}));
}

TEST_F(TrackingAllocatorTest, FreeOfABlockFromElsewhereIsABadFreeAndKeepsIt) {
  // The block comes straight from the heap, bypassing the tracker, so its address has no entry
  // although the heap also stands behind the backing allocator.
  const auto foreign =
      base::runtime::heap_allocator_proc(nullptr, Allocator_Mode::Alloc, 16, 8, nullptr, 0, HERE);
  request(Allocator_Mode::Free, 0, 0, foreign.memory.data(), 16);
  EXPECT_EQ(tracker_.bad_frees.size(), 1);
  EXPECT_EQ(backing_.count(Allocator_Mode::Free), 0);
  // Writes the last of the 16 bytes, which would touch released memory had the tracker passed the
  // Free on.
  foreign.memory[15] = std::byte{1};  // still the caller's
  base::runtime::heap_allocator_proc(nullptr, Allocator_Mode::Free, 0, 0, foreign.memory.data(), 0,
                                     HERE);
}

// Looking up null finds no entry here, just as with a foreign address, but the tracker tests for
// null before calling it a bad free. The request goes through to the backing allocator, and there
// is no record to remove afterwards.
TEST_F(TrackingAllocatorTest, FreeOfNullIsPassedOnAndRecordsNothing) {
  EXPECT_EQ(request(Allocator_Mode::Free).error, Allocator_Error::None);
  EXPECT_EQ(backing_.count(Allocator_Mode::Free), 1);
  EXPECT_EQ(records_of(tracker_), Records{});
}

TEST_F(TrackingAllocatorTest, BadFreesKeepTheirOrder) {
  int a = 0, b = 0, c = 0;
  // The addresses of locals were not handed out by the tracker, so each Free is a bad one, and
  // none of them is dereferenced. Freeing &a twice gives two entries: repeats are not merged.
  for (int* address : {&b, &a, &c, &a}) request(Allocator_Mode::Free, 0, 0, address);
  std::vector<void*> order;
  for (const auto& bad_free : tracker_.bad_frees) order.push_back(bad_free.memory);
  EXPECT_EQ(order, (std::vector<void*>{&b, &a, &c, &a}));
}

// The query is passed on first, and the set is overwritten with the tracker's own once the backing
// allocator has succeeded. A backing allocator that refuses the query would have its error
// returned instead.
TEST_F(TrackingAllocatorTest, QueryFeaturesReportsItsOwnSet) {
  Allocator_Mode_Set features{};
  EXPECT_EQ(request(Allocator_Mode::Query_Features, 0, 0, &features).error, Allocator_Error::None);
  EXPECT_EQ(features, TRACKING_ALLOCATOR_FEATURES);
  EXPECT_EQ(query_features(tracking_allocator(&tracker_)), TRACKING_ALLOCATOR_FEATURES);
}

TEST_F(TrackingAllocatorTest, QueryInfoAnswersWithoutTheBackingAllocator) {
  void* memory = request(Allocator_Mode::Alloc, 24, 16).memory.data();
  const size_t backing_requests = backing_.requests.size();
  // Only the address is used, as a key that is not in the table.
  int untracked = 0;
  struct Case {
    const char* what;
    void* pointer;
    std::optional<int64_t> size;
    std::optional<int64_t> alignment;
  };
  const Case cases[] = {
      {"tracked", memory, 24, 16},
      {"untracked", &untracked, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Allocator_Query_Info info{c.pointer, std::nullopt, std::nullopt};
    const auto result = request(Allocator_Mode::Query_Info, 0, 0, &info);
    EXPECT_EQ(result.error, Allocator_Error::None);
    // The pointer is cleared whether or not the address was found. An unknown address is told
    // apart by its size and alignment, which stay unset, and not by an error.
    EXPECT_EQ(info.pointer, nullptr);
    EXPECT_EQ(info.size, c.size);
    EXPECT_EQ(info.alignment, c.alignment);
  }
  EXPECT_EQ(request(Allocator_Mode::Query_Info).error, Allocator_Error::None);  // null operand
  // Holds for all three queries, the null operand included: Query_Info is answered from the table
  // before anything is passed on.
  EXPECT_EQ(backing_.requests.size(), backing_requests);
  request(Allocator_Mode::Free, 0, 0, memory, 24);
}

TEST_F(TrackingAllocatorTest, ModesAboveSevenArePassedOnAndRecordNothing) {
  // The value 9 matches none of the modes the tracker handles itself, so the request takes the
  // general path: passed on, then given to a recording step in which no branch applies.
  const auto result = request(static_cast<Allocator_Mode>(9), 16, 8);
  EXPECT_EQ(result.error, Allocator_Error::None);
  EXPECT_EQ(backing_.requests.back().mode, static_cast<Allocator_Mode>(9));
  EXPECT_EQ(records_of(tracker_), Records{});
}

TEST_F(TrackingAllocatorTest, FreeAllOverTheHeapIsRefusedAndKeepsTheTable) {
  void* memory = request(Allocator_Mode::Alloc, 8, 8).memory.data();
  // The error returns before the recording step is reached, so the table survives. It must,
  // because the heap has released nothing and the block is still live.
  EXPECT_EQ(request(Allocator_Mode::Free_All).error, Allocator_Error::Mode_Not_Implemented);
  EXPECT_EQ(tracker_.live_allocations.size(), 1);
  request(Allocator_Mode::Free, 0, 0, memory, 8);
}

TEST(TrackingAllocatorStorage, UnsetTableAllocatorAdoptsTheContexts) {
  Tracking_Allocator bare{};
  // Init is left out on purpose and only the backing allocator is set, so both records start
  // without an allocator of their own.
  bare.backing = heap_allocator();
  Recording_Allocator storage;
  base::runtime::Context c = base::runtime::context();
  c.allocator = storage.allocator();
  // The scope has to cover the first request that is served, because that is when the tracker
  // reads the context. It is declared after the storage it points to and so ends before it.
  const base::runtime::Context_Scope scope{c};
  const auto block = tracking_allocator_proc(&bare, Allocator_Mode::Alloc, 8, 8, nullptr, 0, HERE);
  EXPECT_EQ(bare.live_allocations.allocator().data, &storage);
  EXPECT_EQ(bare.live_allocations.size(), 1);
  tracking_allocator_proc(&bare, Allocator_Mode::Free, 0, 0, block.memory.data(), 8, HERE);
  tracking_allocator_destroy(&bare);
}

// A bad free does not reach the backing allocator, so it cannot rely on the adoption that follows
// a served request. The tracker checks the array's allocator separately before appending.
TEST(TrackingAllocatorStorage, UnsetArrayAllocatorAdoptsTheContextsOnABadFree) {
  Tracking_Allocator bare{};
  bare.backing = heap_allocator();
  Recording_Allocator storage;
  base::runtime::Context c = base::runtime::context();
  c.allocator = storage.allocator();
  const base::runtime::Context_Scope scope{c};
  int foreign = 0;
  tracking_allocator_proc(&bare, Allocator_Mode::Free, 0, 0, &foreign, 0, HERE);
  EXPECT_EQ(bare.bad_frees.allocator().data, &storage);
  EXPECT_EQ(bare.bad_frees.size(), 1);
  tracking_allocator_destroy(&bare);
}

// A zero-filled tracker, for misuse that stops the process.
Tracking_Allocator uninitialised_tracker{};
// At namespace scope because the misuse functions below are plain function pointers, whose lambdas
// cannot capture a local.
int foreign_object = 0;

// The header's example with tracking_allocator_init forgotten.
void use_in_context_without_init(Allocator_Mode mode, void* old_memory) {
  base::runtime::Context c = base::runtime::context();
  c.allocator = tracking_allocator(&uninitialised_tracker);
  const base::runtime::Context_Scope scope{c};
  // Both modes end in the same check. With a null backing procedure, Alloc yields an empty result
  // without error, which counts as served, and the tracker then looks for storage. A Free of an
  // unknown address looks for storage to note the bad free. Each time the context offers the
  // tracker itself.
  tracking_allocator_proc(&uninitialised_tracker, mode, 16, 8, old_memory, 0, HERE);
}

// Each of these would have the tracker ask itself for storage while it holds its lock, and wait
// forever; they stop at the caller's location instead.
TEST(TrackingAllocatorDeathTest, ALoopBackIntoTheTrackerStops) {
  if (base::runtime::testing::UNDER_THREAD_SANITIZER) {
    GTEST_SKIP() << "a death test under ThreadSanitizer";
  }
  struct Case {
    const char* what;
    void (*misuse)();
    const char* report;
  };
  const Case cases[] = {
      {"init forgotten, then Alloc",
       [] { use_in_context_without_init(Allocator_Mode::Alloc, nullptr); },
       "tracking allocator used without tracking_allocator_init"},
      {"init forgotten, then a bad Free",
       [] { use_in_context_without_init(Allocator_Mode::Free, &foreign_object); },
       "tracking allocator used without tracking_allocator_init"},
      {"its own backing allocator",
       [] {
         tracking_allocator_init(&uninitialised_tracker, tracking_allocator(&uninitialised_tracker),
                                 heap_allocator(), HERE);
       },
       "a tracking allocator cannot serve itself"},
      {"its own internals allocator",
       [] {
         tracking_allocator_init(&uninitialised_tracker, heap_allocator(),
                                 tracking_allocator(&uninitialised_tracker), HERE);
       },
       "a tracking allocator cannot serve itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The misuse runs in a child process, so the shared tracker is still zero-filled here for the
    // next case. The pattern is anchored at both ends: the report has to be the whole error
    // output, with 10:1 taken from HERE.
    EXPECT_EXIT(c.misuse(), ::testing::KilledBySignal(SIGILL),
                std::string("^here\\.cpp\\(10:1\\) runtime assertion: ") + c.report + "\n$");
  }
}

TEST(TrackingAllocatorStorage, DestroyReturnsBothRecordsToTheInternalsAllocator) {
  Recording_Allocator internals;
  Tracking_Allocator tracker{};
  tracking_allocator_init(&tracker, heap_allocator(), internals.allocator());
  void* memory = tracking_allocator_proc(&tracker, Allocator_Mode::Alloc, 8, 8, nullptr, 0, HERE)
                     .memory.data();
  int foreign = 0;
  tracking_allocator_proc(&tracker, Allocator_Mode::Free, 0, 0, &foreign, 0, HERE);
  // The Alloc makes the table ask for its first block and the bad free makes the array ask for its
  // own. The tracked block itself comes from the heap and is not counted here.
  ASSERT_EQ(internals.requests.size(), 2u);  // the table's block, then the array's
  EXPECT_EQ(internals.requests[0].mode, Allocator_Mode::Alloc_Non_Zeroed);
  EXPECT_EQ(internals.requests[1].mode, Allocator_Mode::Alloc);

  tracking_allocator_destroy(&tracker);
  ASSERT_EQ(internals.requests.size(), 4u);
  EXPECT_EQ(internals.requests[2].mode, Allocator_Mode::Free);
  EXPECT_EQ(internals.requests[2].old_size, internals.requests[0].size);
  EXPECT_EQ(internals.requests[3].mode, Allocator_Mode::Free);
  // The array's first append reserved room for 8 entries, and the Free has to name that capacity,
  // not the single entry in use.
  EXPECT_EQ(internals.requests[3].old_size,
            8 * static_cast<int64_t>(sizeof(Tracking_Allocator_Bad_Free_Entry)));
  // The live block is the owner's business.
  base::runtime::heap_allocator_proc(nullptr, Allocator_Mode::Free, 0, 0, memory, 0, HERE);
}

// ---------------------------------------------------------------------------------------------
// Over a scratch arena, whose addresses are predictable and which reports Free_All
// ---------------------------------------------------------------------------------------------

class TrackingOverArenaTest : public TrackingAllocatorTest {
 protected:
  // Does not call the base version, so the arena and not the recording allocator stands behind the
  // tracker.
  void SetUp() override {
    arena_.minimum_block_size = 4096;
    init({arena_allocator_proc, &arena_});
  }
  void TearDown() override {
    // The tracker goes first, while its backing allocator still exists. Destroying the arena then
    // releases the blocks that the tests leave live.
    TrackingAllocatorTest::TearDown();
    base::runtime::arena_destroy(&arena_);
  }
  Arena arena_{};
};

TEST_F(TrackingOverArenaTest, ResizeReplacesTheEntry) {
  void* block = request(Allocator_Mode::Alloc, 32, 8).memory.data();

  // Shrinking from 32 to 16 keeps the address, so the old entry is not removed but overwritten in
  // place: still one entry, now with the new size, mode and location.
  const auto shrunk = request(Allocator_Mode::Resize, 16, 8, block, 32, THERE).memory;
  ASSERT_EQ(shrunk.data(), block);
  EXPECT_EQ(tracker_.live_allocations.size(), 1);
  EXPECT_EQ(*entry_of(tracker_, block),
            (Tracking_Allocator_Entry{block, 16, 8, Allocator_Mode::Resize, Allocator_Error::None,
                                      THERE}));

  // Here the address changes, so the entry under the old one has to go; left behind, it would be
  // reported as a leak of a block that no longer exists.
  const auto moved = request(Allocator_Mode::Resize_Non_Zeroed, 64, 16, block, 16, HERE).memory;
  ASSERT_NE(moved.data(), block);
  EXPECT_EQ(entry_of(tracker_, block), nullptr);
  EXPECT_EQ(*entry_of(tracker_, moved.data()),
            (Tracking_Allocator_Entry{moved.data(), 64, 16, Allocator_Mode::Resize_Non_Zeroed,
                                      Allocator_Error::None, HERE}));

  // A Resize of null acts as an allocation. There is no entry under null to remove, and the new
  // block joins the moved one, which makes two.
  const auto fresh = request(Allocator_Mode::Resize, 8, 8, nullptr, 0).memory;
  EXPECT_NE(entry_of(tracker_, fresh.data()), nullptr);
  EXPECT_EQ(tracker_.live_allocations.size(), 2);
}

TEST_F(TrackingOverArenaTest, EmptyResultIsRecordedUnderNull) {
  const auto [memory, error] = request(Allocator_Mode::Alloc, 0, 8);
  EXPECT_EQ(error, Allocator_Error::None);
  EXPECT_EQ(memory.data(), nullptr);
  // A request for 0 bytes succeeds with a null address, and the table accepts null as a key.
  // Several such results would share this one entry, and a later Free of null that the backing
  // allocator serves removes it.
  const Tracking_Allocator_Entry* entry = entry_of(tracker_, nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->size, 0);
}

TEST_F(TrackingOverArenaTest, FreeAllEmptiesTheTableButKeepsTheBadFrees) {
  EXPECT_TRUE(tracker_.clear_on_free_all);
  request(Allocator_Mode::Alloc, 8, 8);
  request(Allocator_Mode::Alloc, 8, 8);
  int foreign = 0;
  request(Allocator_Mode::Free, 0, 0, &foreign);
  EXPECT_EQ(request(Allocator_Mode::Free_All).error, Allocator_Error::None);
  EXPECT_EQ(tracker_.live_allocations.size(), 0);
  // Free_All releases blocks, which says nothing about earlier mistakes, so only the live table is
  // cleared.
  EXPECT_EQ(tracker_.bad_frees.size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Fault injection: a backing allocator that fails the n-th request, for every n
// ---------------------------------------------------------------------------------------------

// A fixed run of mixed requests; each step may use the blocks of the steps before it.
struct Mixed_Run {
  Tracking_Allocator* tracker;
  std::vector<void*> blocks;

  // Steps must run in order from 0, since the indices passed to take depend on what the earlier
  // ones left. After step 4 the list holds the blocks of 300000, 40 and 24 bytes; step 5 frees the
  // first; step 7 appends one of 8; step 8 takes index 1, the 24; step 9 takes index 0, the 40.
  Allocator_Result step(int index) {
    const auto call = [&](Allocator_Mode mode, int64_t size, int64_t alignment, void* old_memory,
                          int64_t old_size) {
      // The step number serves as the line, so an entry wrongly rewritten by a failed step differs
      // from the one before it.
      const Source_Code_Location location{"run.cpp", index, 0, "step"};
      return tracking_allocator_proc(tracker, mode, size, alignment, old_memory, old_size,
                                     location);
    };
    const auto keep = [&](Allocator_Result result) {
      if (result.error == Allocator_Error::None) blocks.push_back(result.memory.data());
      return result;
    };
    // Drops the block from the list before the request is made. If that request fails, the block
    // is still allocated but only the tracker's table knows it.
    const auto take = [&](size_t i) {
      void* block = blocks.at(i);
      blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(i));
      return block;
    };
    switch (index) {
      case 0:
        return keep(call(Allocator_Mode::Alloc, 16, 8, nullptr, 0));
      case 1:
        return keep(call(Allocator_Mode::Alloc_Non_Zeroed, 100, 64, nullptr, 0));
      case 2:
        return keep(call(Allocator_Mode::Resize, 300000, 8, take(0), 16));
      case 3:
        return keep(call(Allocator_Mode::Resize_Non_Zeroed, 40, 64, take(0), 100));
      case 4:
        return keep(call(Allocator_Mode::Resize, 24, 16, nullptr, 0));
      case 5:
        return call(Allocator_Mode::Free, 0, 0, take(0), 300000);
      case 6:
        // The heap refuses this mode even when no failure is injected, so the blocks stay live and
        // the later steps can use them.
        return call(Allocator_Mode::Free_All, 0, 0, nullptr, 0);
      case 7:
        return keep(call(Allocator_Mode::Alloc, 8, 4096, nullptr, 0));
      case 8:
        return call(Allocator_Mode::Free, 0, 0, take(1), 24);
      default:
        return call(Allocator_Mode::Free, 0, 0, take(0), 40);
    }
  }
  static constexpr int STEPS = 10;
};

TEST(TrackingAllocatorFaults, FailedRequestLeavesTheRecordsAsTheyWere) {
  for (const Allocator_Error failure :
       {Allocator_Error::Out_Of_Memory, Allocator_Error::Mode_Not_Implemented}) {
    for (int64_t n = 1; n <= Mixed_Run::STEPS; ++n) {
      SCOPED_TRACE(::testing::Message() << "error " << int(failure) << ", request " << n);
      Recording_Allocator backing;
      Tracking_Allocator tracker{};
      tracking_allocator_init(&tracker, backing.allocator(), heap_allocator());
      // Forgets the feature query made by init, so that step k is request k + 1. With n = 3, steps
      // 0 and 1 are served and step 2, the first Resize, fails; the entry of its 16-byte block
      // must still be there.
      backing.requests.clear();
      backing.fail_request_number = n;
      backing.failure = failure;

      Mixed_Run run{&tracker, {}};
      for (int step = 0; step < Mixed_Run::STEPS; ++step) {
        const Records before = records_of(tracker);
        const auto result = run.step(step);
        if (static_cast<int64_t>(backing.requests.size()) == n) {
          EXPECT_EQ(result.error, failure);
          EXPECT_EQ(result.memory.data(), nullptr);
          EXPECT_EQ(records_of(tracker), before);
          break;
        }
        // The count above identifies the failing step only if each step makes exactly one backing
        // request. A step mistaken for a bad free would make none and be caught here.
        ASSERT_EQ(backing.requests.size(), static_cast<size_t>(step + 1));
      }
      for (const auto [address, entry] : tracker.live_allocations) {
        // Freed directly on the heap, because going through the tracker would remove entries from
        // the table while the loop walks it. The table also holds the block that a failed Resize
        // or Free had already taken from the run's list.
        base::runtime::heap_allocator_proc(nullptr, Allocator_Mode::Free, 0, 0, entry.memory, 0,
                                           HERE);
      }
      tracking_allocator_destroy(&tracker);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Load: many threads through one tracker
// ---------------------------------------------------------------------------------------------

TEST(TrackingAllocatorLoad, EightThreadsOfMixedRequestsLeaveNothingBehind) {
  constexpr int THREADS = 8;
  constexpr int REQUESTS = 100000;
  Tracking_Allocator tracker{};
  tracking_allocator_init(&tracker, heap_allocator(), heap_allocator());
  const Allocator allocator = tracking_allocator(&tracker);

  // Each thread has its own generator and blocks and shares only the tracker. The backing call and
  // the table update must happen under one lock: otherwise an address released by one thread could
  // be handed to another and recorded there, only for the first thread's late removal to delete
  // that new record.
  const auto work = [allocator](unsigned seed) {
    std::minstd_rand random{seed};
    std::vector<std::span<std::byte>> blocks;
    const auto call = [&](Allocator_Mode mode, int64_t size, int64_t alignment, void* old_memory,
                          int64_t old_size) {
      return allocator.procedure(allocator.data, mode, size, alignment, old_memory, old_size,
                                 Source_Code_Location::current());
    };
    for (int i = 0; i < REQUESTS; ++i) {
      const unsigned choice = random() % 10;
      const int64_t size = static_cast<int64_t>(random() % 200);
      // Choices 0 to 3 allocate, 4 to 6 resize and 7 to 9 free. That is about 40000 allocations
      // against 30000 frees per thread, so some 10000 blocks are left for the loop at the end.
      if (blocks.empty() || choice < 4) {
        blocks.push_back(call(Allocator_Mode::Alloc, size, 16, nullptr, 0).memory);
        continue;
      }
      const size_t pick = random() % blocks.size();
      std::span<std::byte>& block = blocks[pick];
      if (choice < 7) {
        block =
            call(Allocator_Mode::Resize, size, 16, block.data(), static_cast<int64_t>(block.size()))
                .memory;
      } else {
        call(Allocator_Mode::Free, 0, 0, block.data(), static_cast<int64_t>(block.size()));
        // Fills the gap with the last block and shortens the list, since order does not matter.
        // The reference points into the vector, so it has to be assigned before pop_back.
        block = blocks.back();
        blocks.pop_back();
      }
    }
    for (const auto block : blocks) {
      call(Allocator_Mode::Free, 0, 0, block.data(), static_cast<int64_t>(block.size()));
    }
  };

  std::vector<std::thread> threads;
  // Seeds start at 1 because the generator replaces a seed of 0 with 1, which would give two
  // threads the same sequence.
  for (unsigned t = 0; t < THREADS; ++t) threads.emplace_back(work, t + 1);
  for (std::thread& thread : threads) thread.join();

  // A lost record would turn a later Free into a bad one, and a missed removal would leave an
  // entry behind, so both counts have to be zero.
  EXPECT_EQ(tracker.live_allocations.size(), 0);
  EXPECT_EQ(tracker.bad_frees.size(), 0);
  tracking_allocator_destroy(&tracker);
}

// Standard containers over the tracker, through base::runtime::Allocator_Memory_Resource.
TEST_F(TrackingAllocatorTest, APmrVectorIsReportedWhenLeakedAndNotWhenFreed) {
  // Has to stay directly above the resource: the entry is expected to carry the line on which the
  // resource is constructed, not the line of the assign that allocates.
  const int32_t line = __LINE__ + 1;
  base::runtime::Allocator_Memory_Resource resource{tracking_allocator(&tracker_)};
  std::optional<std::pmr::vector<int64_t>> numbers{std::in_place, &resource};
  numbers->assign(100, 7);

  // Still held: a leak, should the program end here, with the resource's location.
  ASSERT_EQ(tracker_.live_allocations.size(), 1);
  const Tracking_Allocator_Entry* entry = entry_of(tracker_, numbers->data());
  ASSERT_NE(entry, nullptr);
  // One allocation of 100 elements of 8 bytes each.
  EXPECT_EQ(entry->size, 800);
  EXPECT_EQ(entry->location.line, line);

  // Destroys the vector while the resource and the tracker still exist, so its buffer is returned
  // through both and the entry disappears.
  numbers.reset();
  EXPECT_EQ(tracker_.live_allocations.size(), 0);
  EXPECT_EQ(tracker_.bad_frees.size(), 0);
}

}  // namespace
}  // namespace core::mem
