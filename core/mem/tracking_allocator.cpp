// The tracking allocator.
#include "core/mem/mem.hpp"

namespace core::mem {

namespace {

using base::runtime::Allocator_Query_Info;

static_assert(TRACKING_ALLOCATOR_FEATURES.bits == 0x7F);

bool is_allocating(Allocator_Mode mode) noexcept {
  return mode == Allocator_Mode::Alloc || mode == Allocator_Mode::Alloc_Non_Zeroed;
}

bool is_resizing(Allocator_Mode mode) noexcept {
  return mode == Allocator_Mode::Resize || mode == Allocator_Mode::Resize_Non_Zeroed;
}

void answer_query(const Tracking_Allocator& tracker, Allocator_Query_Info* info) noexcept {
  if (info == nullptr || info->pointer == nullptr) return;
  if (const Tracking_Allocator_Entry* entry = tracker.live_allocations.find(info->pointer)) {
    info->size = entry->size;
    info->alignment = entry->alignment;
  }
  info->pointer = nullptr;
}

Allocator_Result pass_on(const Tracking_Allocator& tracker, Allocator_Mode mode, int64_t size,
                         int64_t alignment, void* old_memory, int64_t old_size,
                         const Source_Code_Location& location) noexcept {
  const Allocator backing = tracker.backing;
  if (backing.procedure == nullptr) return {};
  return backing.procedure(backing.data, mode, size, alignment, old_memory, old_size, location);
}

// Records the block at `memory` as made by this request, in place in the table. Forced inline:
// as a call, saving and restoring its registers cost a third of the record itself.
[[gnu::always_inline]] inline void record_live(Tracking_Allocator& tracker, void* memory,
                                               Allocator_Mode mode, int64_t size, int64_t alignment,
                                               const Source_Code_Location& location) noexcept {
  if (Tracking_Allocator_Entry* entry = tracker.live_allocations.insert_slot(memory, location)) {
    *entry = {memory, size, alignment, mode, Allocator_Error::None, location};
  }
}

// Brings the records up to date after a request the backing allocator served.
void record(Tracking_Allocator& tracker, Allocator_Mode mode, int64_t size, int64_t alignment,
            void* old_memory, void* result, const Source_Code_Location& location) noexcept {
  auto& live = tracker.live_allocations;
  if (is_allocating(mode)) {
    record_live(tracker, result, mode, size, alignment, location);
  } else if (is_resizing(mode)) {
    if (result != old_memory) live.remove(old_memory);
    record_live(tracker, result, mode, size, alignment, location);
  } else if (mode == Allocator_Mode::Free_All && tracker.clear_on_free_all) {
    live.clear();
  }
}

bool is_tracker(Allocator allocator, const Tracking_Allocator& tracker) noexcept {
  return allocator.procedure == tracking_allocator_proc && allocator.data == &tracker;
}

// The records take their storage from the context's allocator when none was given; the first
// request that the backing allocator serves makes that choice, for both records at once, so
// that neither container adopts an allocator on its own under the lock. When that allocator is
// the tracker itself (a tracker put into the context with its init forgotten), the records
// would ask it for storage while it holds its lock and wait for themselves forever: that stops
// at the caller's request instead. Out of line: it runs once.
[[gnu::noinline]] void adopt_context_allocator(Tracking_Allocator& tracker,
                                               const Source_Code_Location& location) noexcept {
  const Allocator allocator = base::runtime::context().allocator;
  base::runtime::runtime_assert(!is_tracker(allocator, tracker),
                                "tracking allocator used without tracking_allocator_init",
                                location);
  if (tracker.live_allocations.allocator().procedure == nullptr) {
    tracker.live_allocations.set_allocator(allocator);
  }
  if (tracker.bad_frees.allocator().procedure == nullptr)
    tracker.bad_frees.set_allocator(allocator);
}

void ensure_storage_allocator(Tracking_Allocator& tracker,
                              const Source_Code_Location& location) noexcept {
  if (tracker.live_allocations.allocator().procedure == nullptr) [[unlikely]] {
    adopt_context_allocator(tracker, location);
  }
}

// A request passed on to the backing allocator, its result handed back as it is, built in
// place, with an empty span on failure; on success the records' storage allocator is settled
// for the caller to record the request.
[[gnu::always_inline]] inline Allocator_Result serve_by_backing(
    Tracking_Allocator& tracker, Allocator_Mode mode, int64_t size, int64_t alignment,
    void* old_memory, int64_t old_size, const Source_Code_Location& location) noexcept {
  Allocator_Result result = pass_on(tracker, mode, size, alignment, old_memory, old_size, location);
  if (result.error != Allocator_Error::None) [[unlikely]] {
    result.memory = {};
    return result;
  }
  ensure_storage_allocator(tracker, location);
  return result;
}

// Every mode but Alloc and Free, under the lock; out of line, so that those two keep a light
// frame.
[[gnu::noinline]] Allocator_Result track_other(Tracking_Allocator& tracker, Allocator_Mode mode,
                                               int64_t size, int64_t alignment, void* old_memory,
                                               int64_t old_size,
                                               const Source_Code_Location& location) noexcept {
  if (mode == Allocator_Mode::Query_Info) {
    answer_query(tracker, static_cast<Allocator_Query_Info*>(old_memory));
    return {};
  }
  const Allocator_Result result =
      serve_by_backing(tracker, mode, size, alignment, old_memory, old_size, location);
  if (result.error != Allocator_Error::None) return result;
  if (mode == Allocator_Mode::Query_Features) {
    if (old_memory != nullptr)
      *static_cast<Allocator_Mode_Set*>(old_memory) = TRACKING_ALLOCATOR_FEATURES;
    return {};
  }
  record(tracker, mode, size, alignment, old_memory, result.memory.data(), location);
  return result;
}

// A Free of an address that is not live: recorded, not passed on.
[[gnu::noinline]] Allocator_Result record_bad_free(Tracking_Allocator& tracker, void* memory,
                                                   const Source_Code_Location& location) noexcept {
  if (tracker.bad_frees.allocator().procedure == nullptr) {
    adopt_context_allocator(tracker, location);
  }
  tracker.bad_frees.append({memory, location}, location);
  return {};
}

[[gnu::always_inline]] inline Allocator_Result track_alloc(
    Tracking_Allocator& tracker, int64_t size, int64_t alignment, void* old_memory,
    int64_t old_size, const Source_Code_Location& location) noexcept {
  const Allocator_Result result = serve_by_backing(tracker, Allocator_Mode::Alloc, size, alignment,
                                                   old_memory, old_size, location);
  if (result.error == Allocator_Error::None) [[likely]] {
    record_live(tracker, result.memory.data(), Allocator_Mode::Alloc, size, alignment, location);
  }
  return result;
}

// `freed` is the record of `old_memory`, looked up before the request is passed on, or null
// for a null address: nothing changes the records meanwhile, since the backing allocator never
// leads back here.
[[gnu::always_inline]] inline Allocator_Result track_free(
    Tracking_Allocator& tracker, const Tracking_Allocator_Entry* freed, int64_t size,
    int64_t alignment, void* old_memory, int64_t old_size,
    const Source_Code_Location& location) noexcept {
  const Allocator_Result result = serve_by_backing(tracker, Allocator_Mode::Free, size, alignment,
                                                   old_memory, old_size, location);
  if (result.error == Allocator_Error::None && freed != nullptr) {
    tracker.live_allocations.remove_found(freed);
  }
  return result;
}

}  // namespace

void tracking_allocator_init(Tracking_Allocator* tracker, Allocator backing, Allocator internals,
                             Source_Code_Location location) noexcept {
  // Either would lead a request back into the tracker while it holds its lock.
  base::runtime::runtime_assert(!is_tracker(backing, *tracker) && !is_tracker(internals, *tracker),
                                "a tracking allocator cannot serve itself", location);
  tracker->backing = backing;
  tracker->live_allocations.set_allocator(internals);
  tracker->bad_frees.set_allocator(internals);
  if (query_features(backing, location).contains(Allocator_Mode::Free_All)) {
    tracker->clear_on_free_all = true;
  }
}

Allocator tracking_allocator(Tracking_Allocator* tracker) noexcept {
  return {tracking_allocator_proc, tracker};
}

Allocator_Result tracking_allocator_proc(void* allocator_data, Allocator_Mode mode, int64_t size,
                                         int64_t alignment, void* old_memory, int64_t old_size,
                                         Source_Code_Location location) noexcept {
  Tracking_Allocator& tracker = *static_cast<Tracking_Allocator*>(allocator_data);
  // Each path takes the lock after the mode is known, so that the mode needs no register of its
  // own while the lock is taken.
  if (mode == Allocator_Mode::Alloc) [[likely]] {
    const auto guard = sync::mutex_guard(tracker.mutex);
    return track_alloc(tracker, size, alignment, old_memory, old_size, location);
  }
  if (mode == Allocator_Mode::Free) [[likely]] {
    const auto guard = sync::mutex_guard(tracker.mutex);
    const Tracking_Allocator_Entry* freed = tracker.live_allocations.find(old_memory);
    if (freed == nullptr && old_memory != nullptr) [[unlikely]] {
      return record_bad_free(tracker, old_memory, location);
    }
    return track_free(tracker, freed, size, alignment, old_memory, old_size, location);
  }
  const auto guard = sync::mutex_guard(tracker.mutex);
  return track_other(tracker, mode, size, alignment, old_memory, old_size, location);
}

void tracking_allocator_destroy(Tracking_Allocator* tracker,
                                Source_Code_Location location) noexcept {
  tracker->live_allocations.destroy(location);
  tracker->bad_frees.destroy(location);
}

}  // namespace core::mem
