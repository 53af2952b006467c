// std::pmr over this package's allocators, both ways. Part of runtime.hpp, which includes it.
#pragma once

#include <cstddef>
#include <memory_resource>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

// A std::pmr::memory_resource whose memory comes from an Allocator, so that standard containers
// take their memory where the rest of the program does, and a tracking allocator reports what
// they leak:
//
//   base::runtime::Allocator_Memory_Resource resource;  // the context's allocator, as it is now
//   std::pmr::vector<int64_t> numbers{&resource};
//
// Each allocation is one Alloc_Non_Zeroed request (Alloc when the allocator answers that mode
// with Mode_Not_Implemented), each deallocation one Free with the block's size; all carry the
// location where the resource was made. Size 0 is asked as 1 byte. An allocator that has no
// memory makes `allocate` throw std::bad_alloc, as the std::pmr contract asks. A scratch arena
// frees nothing singly: its blocks come back with its Free_All or a Scratch_Scope. Two resources
// are equal when their allocators are. The allocator's state must outlive the resource.
class Allocator_Memory_Resource final : public std::pmr::memory_resource {
 public:
  explicit Allocator_Memory_Resource(
      Allocator allocator = context().allocator,
      Source_Code_Location location = Source_Code_Location::current()) noexcept
      : allocator_(allocator), location_(location) {}

  Allocator allocator() const noexcept { return allocator_; }

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* memory, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

  Allocator allocator_;
  Source_Code_Location location_;
};

// What memory_resource_allocator_proc reports to Query_Features: the heap allocator's modes.
inline constexpr Allocator_Mode_Set MEMORY_RESOURCE_ALLOCATOR_FEATURES =
    make_mode_set({Allocator_Mode::Alloc, Allocator_Mode::Free, Allocator_Mode::Resize,
                   Allocator_Mode::Query_Features, Allocator_Mode::Alloc_Non_Zeroed,
                   Allocator_Mode::Resize_Non_Zeroed});

// An Allocator whose memory comes from `resource`, which must outlive it:
//
//   std::pmr::unsynchronized_pool_resource pool;
//   base::runtime::Context copy = base::runtime::context();
//   copy.allocator = base::runtime::memory_resource_allocator(&pool);
//
// {memory_resource_allocator_proc, resource}.
Allocator memory_resource_allocator(std::pmr::memory_resource* resource) noexcept;

// The Allocator_Proc over a std::pmr::memory_resource (`allocator_data`). A block keeps its
// size and alignment in the 16 bytes in front of it, since Free is given neither reliably, and
// takes max(alignment, 16) bytes of the resource's memory besides. Modes: Alloc (zero-filled)
// and Alloc_Non_Zeroed; Free (null: nothing); Resize and Resize_Non_Zeroed (null old_memory: an
// allocation; else a new block holding the first min(old size, size) bytes, Resize zero-filling
// the growth, and the old block deallocated); Query_Features writes 0xDB; Free_All and
// Query_Info answer Mode_Not_Implemented; modes above 7 do nothing. Out_Of_Memory when the
// resource throws, for a negative size, or for an alignment that is not a power of two.
Allocator_Result memory_resource_allocator_proc(void* allocator_data, Allocator_Mode mode,
                                                int64_t size, int64_t alignment, void* old_memory,
                                                int64_t old_size,
                                                Source_Code_Location location) noexcept;

}  // namespace base::runtime
