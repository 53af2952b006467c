// Memory: the tracking allocator over the heap allocator against a mutex-guarded unordered_map
// over malloc, and the scratch arena against malloc + free.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "bench/kernel.hpp"
#include "core/mem/mem.hpp"

namespace bench {
namespace {

using base::runtime::Allocator;
using base::runtime::Allocator_Mode;
using base::runtime::Source_Code_Location;

// The request sizes; one input, as a 16-byte block has no other shape worth varying.
const std::vector<int64_t>& sizes_16() {
  static const std::vector<int64_t> all{16};
  return all;
}

const std::vector<int64_t>& sizes_60() {
  static const std::vector<int64_t> all{60};
  return all;
}

struct Tracked_Block {
  int64_t size;
  int64_t alignment;
  Source_Code_Location location;
};

// What a C++ user writes to find leaks: every live block in a map under a mutex.
struct Map_Tracker {
  std::mutex mutex;
  std::unordered_map<void*, Tracked_Block> live;

  void* alloc(int64_t size, Source_Code_Location location) {
    void* memory = std::calloc(1, static_cast<std::size_t>(size));
    const std::lock_guard lock{mutex};
    live.emplace(memory, Tracked_Block{size, 16, location});
    return memory;
  }

  void free(void* memory) {
    {
      const std::lock_guard lock{mutex};
      live.erase(memory);
    }
    std::free(memory);
  }
};

Map_Tracker& map_tracker() {
  static Map_Tracker tracker;
  return tracker;
}

core::mem::Tracking_Allocator& tracking_allocator() {
  static core::mem::Tracking_Allocator tracker{};
  return tracker;
}

Allocator ours_tracker() {
  static const Allocator allocator = [] {
    const Allocator heap = base::runtime::heap_allocator();
    core::mem::tracking_allocator_init(&tracking_allocator(), heap, heap);
    return core::mem::tracking_allocator(&tracking_allocator());
  }();
  return allocator;
}

// Both return how many blocks stay tracked: 0 once the pair is done.
int64_t ours_alloc_free(const int64_t& size) {
  const Allocator tracker = ours_tracker();
  // A hot call site names its location once, as a constant, and does not rebuild it per call.
  static constexpr Source_Code_Location here = Source_Code_Location::current();
  const auto [memory, error] =
      tracker.procedure(tracker.data, Allocator_Mode::Alloc, size, 16, nullptr, 0, here);
  benchmark::DoNotOptimize(memory.data());
  (void)tracker.procedure(tracker.data, Allocator_Mode::Free, 0, 0, memory.data(), size, here);
  return tracking_allocator().live_allocations.size();
}

int64_t map_alloc_free(const int64_t& size) {
  Map_Tracker& tracker = map_tracker();
  void* memory = tracker.alloc(size, Source_Code_Location::current());
  benchmark::DoNotOptimize(memory);
  tracker.free(memory);
  return static_cast<int64_t>(tracker.live.size());
}

bool agree_alloc_free() {
  const Allocator tracker = ours_tracker();
  const auto [memory, error] = tracker.procedure(tracker.data, Allocator_Mode::Alloc, 16, 16,
                                                 nullptr, 0, Source_Code_Location::current());
  const bool tracked = memory.size() == 16 && tracking_allocator().live_allocations.size() == 1;
  (void)tracker.procedure(tracker.data, Allocator_Mode::Free, 0, 0, memory.data(), 16,
                          Source_Code_Location::current());
  if (!tracked || ours_alloc_free(16) != 0 || map_alloc_free(16) != 0) {
    return disagree("tracking allocator");
  }
  return true;
}

std::byte* ours_scratch_alloc(const int64_t& size) {
  static constexpr Source_Code_Location here = Source_Code_Location::current();
  const Allocator scratch = base::runtime::context().temp_allocator;
  return scratch.procedure(scratch.data, Allocator_Mode::Alloc, size, 16, nullptr, 0, here)
      .memory.data();
}

void release_scratch() {
  const Allocator scratch = base::runtime::context().temp_allocator;
  scratch.procedure(scratch.data, Allocator_Mode::Free_All, 0, 0, nullptr, 0,
                    Source_Code_Location::current());
}

bool malloc_free(const int64_t& size) {
  void* memory = std::malloc(static_cast<std::size_t>(size));
  benchmark::DoNotOptimize(memory);
  const bool handed_out = memory != nullptr;
  std::free(memory);
  return handed_out;
}

// Both hand out 60 usable bytes: the arena's read zero, as its contract says.
bool agree_scratch() {
  const std::byte* block = ours_scratch_alloc(60);
  bool zero = block != nullptr;
  for (int i = 0; zero && i < 60; ++i) zero = block[i] == std::byte{0};
  release_scratch();
  return (zero && malloc_free(60)) || disagree("scratch allocation");
}

constexpr Kernel kernels[] = {
    kernel<sizes_16, ours_alloc_free, agree_alloc_free>("tracking_alloc_free/16_bytes/ours"),
    kernel<sizes_16, map_alloc_free, agree_alloc_free>(
        "tracking_alloc_free/16_bytes/mutex_unordered_map"),
    kernel<sizes_60, ours_scratch_alloc, agree_scratch, release_scratch>(
        "scratch_alloc/60_bytes/ours"),
    kernel<sizes_60, malloc_free, agree_scratch>("scratch_alloc/60_bytes/malloc_free"),
};

}  // namespace

std::span<const Kernel> memory_kernels() {
  return kernels;
}

}  // namespace bench
