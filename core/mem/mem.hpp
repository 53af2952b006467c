// core::mem — allocator helpers and the tracking allocator.
//
// A Tracking_Allocator stands in front of a backing allocator and records every block that
// passes through it, keyed by address, until the block is freed or resized away, and every Free
// of an address it never handed out (a bad free, which it swallows). What is still recorded
// after a run is a leak:
//
//   const base::runtime::Allocator heap = base::runtime::heap_allocator();
//   core::mem::Tracking_Allocator tracker{};
//   core::mem::tracking_allocator_init(&tracker, heap, heap);
//   {
//     base::runtime::Context copy = base::runtime::context();
//     copy.allocator = core::mem::tracking_allocator(&tracker);
//     base::runtime::Context_Scope scope{copy};
//     run_everything();
//   }
//   for (const auto [address, entry] : tracker.live_allocations) report_leak(entry);
//   for (const auto& bad_free : tracker.bad_frees) report_bad_free(bad_free);
//   core::mem::tracking_allocator_destroy(&tracker);
//
// The records take their storage from a second allocator, the internals allocator, which must
// not lead back into the tracking allocator: the lock is not recursive, so a request that came
// back would wait for itself forever. The tracker stops the process with a runtime assertion,
// at the caller's location, where it can see such a loop coming: when it is made its own
// backing or internals allocator, and when a tracker that was put into the context with its
// init forgotten would take the context's allocator, itself, for its records. A longer loop
// through other allocators is not detected.
//
// Failures: what the backing allocator refuses comes back to the caller as its error; the
// records' own storage running out only loses that record; misuse stops the process. Each request
// holds the tracker's mutex from start to end, so several threads may use one tracker; init,
// destroy and the readers of the records take no lock and run while no request is in flight.
#pragma once

#include <cstdint>

#include "base/runtime/runtime.hpp"
#include "core/sync/sync.hpp"

namespace core::mem {

using base::runtime::Allocator;
using base::runtime::Allocator_Error;
using base::runtime::Allocator_Mode;
using base::runtime::Allocator_Mode_Set;
using base::runtime::Allocator_Result;
using base::runtime::Source_Code_Location;

// ---------------------------------------------------------------------------------------------
// Helpers over any allocator
// ---------------------------------------------------------------------------------------------

// The modes `allocator` reports: it is asked with Query_Features through a one-byte set that
// starts empty, and its error is ignored. Empty, without a call, for a null procedure.
Allocator_Mode_Set query_features(
    Allocator allocator, Source_Code_Location location = Source_Code_Location::current()) noexcept;

// Free of `memory`, a block of `size` bytes, and its error. None, without a call, when `memory`
// or the procedure is null.
Allocator_Error free_with_size(
    void* memory, int64_t size, Allocator allocator,
    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// ---------------------------------------------------------------------------------------------
// The tracking allocator
// ---------------------------------------------------------------------------------------------

// One live block.
struct Tracking_Allocator_Entry {
  void* memory = nullptr;                         // the block's address, the key
  int64_t size = 0;                               // as requested, not as returned
  int64_t alignment = 0;                          // as requested
  Allocator_Mode mode = Allocator_Mode::Alloc;    // Alloc, Resize or their _Non_Zeroed forms
  Allocator_Error error = Allocator_Error::None;  // always None: failures are not recorded
  Source_Code_Location location;                  // of the request that made the block

  friend bool operator==(const Tracking_Allocator_Entry&,
                         const Tracking_Allocator_Entry&) = default;
};

// One Free of an address the tracker never handed out.
struct Tracking_Allocator_Bad_Free_Entry {
  void* memory = nullptr;
  Source_Code_Location location;  // of the Free

  friend bool operator==(const Tracking_Allocator_Bad_Free_Entry&,
                         const Tracking_Allocator_Bad_Free_Entry&) = default;
};

// What a tracking allocator reports to Query_Features, whatever its backing allocator reports. It
// also forwards Resize_Non_Zeroed.
inline constexpr Allocator_Mode_Set TRACKING_ALLOCATOR_FEATURES = base::runtime::make_mode_set(
    {Allocator_Mode::Alloc, Allocator_Mode::Free, Allocator_Mode::Free_All, Allocator_Mode::Resize,
     Allocator_Mode::Query_Features, Allocator_Mode::Query_Info, Allocator_Mode::Alloc_Non_Zeroed});

struct Tracking_Allocator {
  Allocator backing;  // serves every request that is passed on
  // Live blocks by address; walk order is the table's own.
  base::runtime::Address_Map<Tracking_Allocator_Entry> live_allocations;
  // In order of occurrence; never cleared.
  base::runtime::Dynamic_Array<Tracking_Allocator_Bad_Free_Entry> bad_frees;
  sync::Mutex mutex;
  bool clear_on_free_all = false;  // a successful Free_All also empties live_allocations
};

// Sets up a zero-filled `tracker`: stores `backing`, makes `internals` the storage allocator of
// both records, and sets clear_on_free_all when the backing allocator reports Free_All (it is
// never cleared). Allocates nothing. A null `internals` leaves the records to take the
// context's allocator on the first request. `backing` or `internals` being the tracker itself
// is a failed runtime assertion.
void tracking_allocator_init(
    Tracking_Allocator* tracker, Allocator backing, Allocator internals,
    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// {tracking_allocator_proc, tracker}.
Allocator tracking_allocator(Tracking_Allocator* tracker) noexcept;

// The Allocator_Proc of a Tracking_Allocator (`allocator_data`). Under the tracker's mutex:
// - Query_Info: for a tracked `pointer`, fills size and alignment; always clears `pointer`;
//   the backing allocator is not asked.
// - Free of a non-null address that is not live: recorded as a bad free, not passed on; empty,
//   None.
// - Everything else, modes above 7 included, is passed on unchanged. A backing error comes back
//   with an empty span and nothing recorded. On success: Alloc modes record the result;
//   Free forgets `old_memory`; Resize modes forget `old_memory` when the block moved and record
//   the result; Free_All forgets every block when clear_on_free_all is set; Query_Features
//   writes TRACKING_ALLOCATOR_FEATURES over the backing allocator's answer.
// A failure of the records' own storage only loses that record; the request's result stands.
base::runtime::Allocator_Result tracking_allocator_proc(void* allocator_data, Allocator_Mode mode,
                                                        int64_t size, int64_t alignment,
                                                        void* old_memory, int64_t old_size,
                                                        Source_Code_Location location) noexcept;

// Returns the storage of live_allocations, then of bad_frees, to the internals allocator. The
// blocks still recorded are not freed: they stay their owners' business. Takes no lock; the
// tracker must not be used afterwards.
void tracking_allocator_destroy(
    Tracking_Allocator* tracker,
    Source_Code_Location location = Source_Code_Location::current()) noexcept;

}  // namespace core::mem
