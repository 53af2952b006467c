// std::pmr::memory_resource over an Allocator, and an Allocator over a memory_resource.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

// ---------------------------------------------------------------------------------------------
// A memory_resource over an Allocator
// ---------------------------------------------------------------------------------------------

void* Allocator_Memory_Resource::do_allocate(size_t bytes, size_t alignment) {
  // The bound keeps the later cast to the procedure's signed size from turning a huge request
  // negative. A null procedure cannot be called, so it ends in the same exception.
  if (allocator_.procedure == nullptr || bytes > std::numeric_limits<int64_t>::max()) {
    throw std::bad_alloc{};
  }
  // Both attempts carry the same size, alignment and location; only the mode differs.
  const auto request = [&](Allocator_Mode mode) {
    return allocator_.procedure(allocator_.data, mode,
                                static_cast<int64_t>(std::max<size_t>(bytes, 1)),
                                static_cast<int64_t>(alignment), nullptr, 0, location_);
  };
  // The memory_resource contract promises nothing about a new block's contents, so zero-filling
  // would be wasted work. Only Mode_Not_Implemented leads to a second attempt; Out_Of_Memory goes
  // straight to the throw.
  Allocator_Result result = request(Allocator_Mode::Alloc_Non_Zeroed);
  if (result.error == Allocator_Error::Mode_Not_Implemented) {
    result = request(Allocator_Mode::Alloc);
  }
  // A null address counts as failure even with error None, since a caller of allocate takes what
  // it gets as usable memory.
  if (result.error != Allocator_Error::None || result.memory.data() == nullptr) {
    throw std::bad_alloc{};
  }
  return result.memory.data();
}

// Size 0 becomes 1 here just as in do_allocate, so the size given with Free matches the one asked
// for. The result is dropped because deallocate has no way to report an error.
void Allocator_Memory_Resource::do_deallocate(void* memory, size_t bytes, size_t /*alignment*/) {
  if (allocator_.procedure == nullptr) return;
  // A scratch arena answers Mode_Not_Implemented and keeps the block until its Free_All.
  (void)allocator_.procedure(allocator_.data, Allocator_Mode::Free, 0, 0, memory,
                             static_cast<int64_t>(std::max<size_t>(bytes, 1)), location_);
}

bool Allocator_Memory_Resource::do_is_equal(const std::pmr::memory_resource& other) const noexcept {
  // The cast gives null for a resource of another class. The location is left out of the
  // comparison: it only labels requests and has no bearing on whether one resource can free the
  // other's blocks.
  const auto* same_kind = dynamic_cast<const Allocator_Memory_Resource*>(&other);
  return same_kind != nullptr && same_kind->allocator_.procedure == allocator_.procedure &&
         same_kind->allocator_.data == allocator_.data;
}

// ---------------------------------------------------------------------------------------------
// An Allocator over a memory_resource
// ---------------------------------------------------------------------------------------------

namespace {

constexpr Allocator_Result OUT_OF_MEMORY{{}, Allocator_Error::Out_Of_Memory};

// In the 16 bytes in front of every block: what deallocate must be given again.
struct Block_Header {
  size_t total;      // bytes asked of the resource
  size_t alignment;  // the alignment asked of it; also the block's distance from their start
};
// header_of steps back by exactly this size, and the smallest offset allocate uses equals it.
static_assert(sizeof(Block_Header) == 16);

// Valid only for an address that allocate returned and deallocate has not yet taken back.
Block_Header& header_of(void* memory) noexcept {
  return *(static_cast<Block_Header*>(memory) - 1);
}

// Undoes the sum made in allocate: a total of 356 with alignment 256 gives 100.
size_t size_of(void* memory) noexcept {
  const Block_Header& header = header_of(memory);
  return header.total - header.alignment;
}

// Takes one piece from the resource and returns the part after the header. For size 100 and
// alignment 64 the offset is 64 and the total 164; the header fills bytes 48 to 63 and the block
// starts at 64. The piece is aligned to the offset, so the block is too.
Allocator_Result allocate(std::pmr::memory_resource* resource, int64_t size, int64_t alignment,
                          bool zero) noexcept {
  // Clearing the lowest set bit leaves 0 for a power of two, but 3 & 2 leaves 2. Alignment 0
  // passes and gets the 16-byte offset.
  if (size < 0 || alignment < 0 || (alignment & (alignment - 1)) != 0) return OUT_OF_MEMORY;
  // The header needs 16 bytes in front of the block; a larger alignment leaves that many.
  const size_t offset = std::max<size_t>(static_cast<size_t>(alignment), sizeof(Block_Header));
  size_t total = 0;
  if (__builtin_add_overflow(offset, std::max<size_t>(static_cast<size_t>(size), 1), &total)) {
    return OUT_OF_MEMORY;
  }
  std::byte* start = nullptr;
  // This function is noexcept, so an exception from the resource would end the process if it were
  // not turned into a result here.
  try {
    start = static_cast<std::byte*>(resource->allocate(total, offset));
  } catch (...) {
    return OUT_OF_MEMORY;
  }
  std::byte* memory = start + offset;
  header_of(memory) = {total, offset};
  if (zero) std::memset(memory, 0, static_cast<size_t>(size));
  return {{memory, static_cast<size_t>(size)}};
}

void deallocate(std::pmr::memory_resource* resource, void* memory) noexcept {
  if (memory == nullptr) return;
  // A copy, because the header lies inside the memory that the next call gives back.
  const Block_Header header = header_of(memory);
  resource->deallocate(static_cast<std::byte*>(memory) - header.alignment, header.total,
                       header.alignment);
}

// A memory_resource has no resize operation, so even a shrink moves the block to a new address.
Allocator_Result resize(std::pmr::memory_resource* resource, void* old_memory, int64_t size,
                        int64_t alignment, bool zero) noexcept {
  if (old_memory == nullptr) return allocate(resource, size, alignment, zero);
  // Not zero-filled, since the copy overwrites the front anyway. On failure the old block is still
  // untouched and remains the caller's.
  const Allocator_Result result = allocate(resource, size, alignment, false);
  if (result.error != Allocator_Error::None) return result;
  // Growing from 40 to 100 copies 40 bytes and, for Resize, clears the other 60; shrinking from
  // 100 to 40 copies 40 and clears none.
  const size_t kept = std::min(size_of(old_memory), result.memory.size());
  std::memcpy(result.memory.data(), old_memory, kept);
  if (zero) std::memset(result.memory.data() + kept, 0, result.memory.size() - kept);
  deallocate(resource, old_memory);
  return result;
}

}  // namespace

Allocator memory_resource_allocator(std::pmr::memory_resource* resource) noexcept {
  return {memory_resource_allocator_proc, resource};
}

Allocator_Result memory_resource_allocator_proc(void* allocator_data, Allocator_Mode mode,
                                                int64_t size, int64_t alignment, void* old_memory,
                                                int64_t /*old_size*/,
                                                Source_Code_Location /*location*/) noexcept {
  auto* resource = static_cast<std::pmr::memory_resource*>(allocator_data);
  switch (mode) {
    case Allocator_Mode::Alloc:
    case Allocator_Mode::Alloc_Non_Zeroed:
      return allocate(resource, size, alignment, mode == Allocator_Mode::Alloc);
    case Allocator_Mode::Free:
      deallocate(resource, old_memory);
      return {};
    case Allocator_Mode::Resize:
    case Allocator_Mode::Resize_Non_Zeroed:
      return resize(resource, old_memory, size, alignment, mode == Allocator_Mode::Resize);
    case Allocator_Mode::Query_Features:
      // For this mode old_memory is where the answer is written, not a block, so no header is read
      // from it.
      if (old_memory != nullptr)
        *static_cast<Allocator_Mode_Set*>(old_memory) = MEMORY_RESOURCE_ALLOCATOR_FEATURES;
      return {};
    // A memory_resource has no operation that releases everything, and no list of blocks is kept
    // here to do it with.
    case Allocator_Mode::Free_All:
    case Allocator_Mode::Query_Info:
      return {{}, Allocator_Error::Mode_Not_Implemented};
  }
  // Reached by a mode value outside the enumerators: no memory, and error None.
  return {};
}

}  // namespace base::runtime
