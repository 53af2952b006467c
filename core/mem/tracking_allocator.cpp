// The tracking allocator.
#include "core/mem/mem.hpp"

namespace core::mem {

namespace {

using base::runtime::Allocator_Query_Info;

constexpr Allocator_Mode_Set TRACKING_FEATURES{0x7F};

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

// Brings the records up to date after a request the backing allocator served. `freed` is the
// record of a Free's block, found before the request was passed on, or null.
void record(Tracking_Allocator& tracker, Allocator_Mode mode, int64_t size, int64_t alignment,
            void* old_memory, void* result, const Tracking_Allocator_Entry* freed,
            const Source_Code_Location& location) noexcept {
  auto& live = tracker.live_allocations;
  if (is_allocating(mode)) {
    record_live(tracker, result, mode, size, alignment, location);
  } else if (is_resizing(mode)) {
    if (result != old_memory) live.remove(old_memory);
    record_live(tracker, result, mode, size, alignment, location);
  } else if (mode == Allocator_Mode::Free) {
    if (freed != nullptr) live.remove_found(freed);
  } else if (mode == Allocator_Mode::Free_All && tracker.clear_on_free_all) {
    live.clear();
  }
}

}  // namespace

void tracking_allocator_init(Tracking_Allocator* tracker, Allocator backing, Allocator internals,
                             Source_Code_Location location) noexcept {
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
  const auto guard = sync::mutex_guard(tracker.mutex);

  if (mode == Allocator_Mode::Query_Info) {
    answer_query(tracker, static_cast<Allocator_Query_Info*>(old_memory));
    return {};
  }

  // One lookup serves both the bad-free check and the removal: nothing changes the records
  // while the request is passed on, since the backing allocator never leads back here.
  const Tracking_Allocator_Entry* freed =
      mode == Allocator_Mode::Free ? tracker.live_allocations.find(old_memory) : nullptr;
  Allocator_Result result{};
  if (mode == Allocator_Mode::Free && old_memory != nullptr && freed == nullptr) {
    tracker.bad_frees.append({old_memory, location}, location);
  } else {
    result = pass_on(tracker, mode, size, alignment, old_memory, old_size, location);
    if (result.error != Allocator_Error::None) return {{}, result.error};
  }

  if (tracker.live_allocations.allocator().procedure == nullptr) {
    tracker.live_allocations.set_allocator(base::runtime::context().allocator);
  }
  if (mode == Allocator_Mode::Query_Features) {
    if (old_memory != nullptr) *static_cast<Allocator_Mode_Set*>(old_memory) = TRACKING_FEATURES;
    return {};
  }
  record(tracker, mode, size, alignment, old_memory, result.memory.data(), freed, location);
  return {result.memory, Allocator_Error::None};
}

void tracking_allocator_destroy(Tracking_Allocator* tracker,
                                Source_Code_Location location) noexcept {
  tracker->live_allocations.destroy(location);
  tracker->bad_frees.destroy(location);
}

}  // namespace core::mem
