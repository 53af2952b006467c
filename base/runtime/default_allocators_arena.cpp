// The scratch arena: bump allocation through a chain of zero-filled blocks.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

namespace {

static_assert(ARENA_FEATURES.bits == 0x5D);
constexpr Allocator_Result OUT_OF_MEMORY{{}, Allocator_Error::Out_Of_Memory};
constexpr uint64_t MAXIMUM_REQUEST = std::numeric_limits<int64_t>::max();

bool is_power_of_two(uint64_t value) noexcept {
  return value != 0 && (value & (value - 1)) == 0;
}

// `value` rounded up to a multiple of `alignment`, a power of two; false when that overflows.
bool round_up(uint64_t value, uint64_t alignment, uint64_t* rounded) noexcept {
  const uint64_t mask = alignment - 1;
  if (__builtin_add_overflow(value, mask, rounded)) return false;
  *rounded &= ~mask;
  return true;
}

bool is_aligned(const void* memory, uint64_t alignment) noexcept {
  return alignment <= 1 || reinterpret_cast<uintptr_t>(memory) % alignment == 0;
}

// The bytes in front of the next allocation that align it; `alignment` is a power of two (0
// gives the distance to the end of the address space).
uint64_t padding_before(const Memory_Block& block, uint64_t alignment) noexcept {
  const uintptr_t next = reinterpret_cast<uintptr_t>(block.base) + block.used;
  return -next & (alignment - 1);
}

bool fits(const Memory_Block& block, uint64_t size, uint64_t padding) noexcept {
  const uint64_t room = block.capacity - block.used;
  return padding <= room && size <= room - padding;
}

// Hands out `size` bytes after `padding`; the caller has checked that they fit.
std::span<std::byte> take(Memory_Block& block, uint64_t size, uint64_t padding) noexcept {
  std::byte* memory = block.base + block.used + padding;
  block.used += padding + size;
  return {memory, size};
}

// Serves the request from a new block of at least `needed` bytes; the arena is unchanged on
// failure. Out of line: it runs once per block.
[[gnu::noinline]] Allocator_Result place_in_new_block(
    Arena* arena, uint64_t size, uint64_t alignment, uint64_t needed,
    const Source_Code_Location& location) noexcept {
  const uint64_t minimum_block_size =
      arena->minimum_block_size != 0 ? arena->minimum_block_size : DEFAULT_MINIMUM_BLOCK_SIZE;
  const Allocator backing =
      arena->backing_allocator.procedure != nullptr ? arena->backing_allocator : heap_allocator();
  const auto [block, error] =
      memory_block_alloc(backing, std::max(needed, minimum_block_size), alignment, location);
  if (error != Allocator_Error::None) return {{}, error};

  arena->minimum_block_size = minimum_block_size;
  arena->backing_allocator = backing;
  if (arena == &global_default_temp_allocator_data) detail::release_scratch_at_thread_end();
  block->prev = arena->current_block;
  arena->current_block = block;
  arena->total_capacity += block->capacity;
  // A fresh block starts aligned, unless its allocator ignored the alignment it was asked for.
  const uint64_t padding = padding_before(*block, alignment);
  if (!fits(*block, size, padding)) return OUT_OF_MEMORY;
  arena->total_used += padding + size;
  return {take(*block, size, padding)};
}

// Every allocation that allocate's fast path leaves: size 0, alignment 0, the first request,
// one that does not fit the newest block. Out of line, so that the fast path keeps its registers.
//
// The location comes second so that the size and the alignment stay in the registers in which
// the allocator procedures receive them.
[[gnu::noinline]] Allocator_Result allocate_elsewhere(Arena* arena,
                                                      const Source_Code_Location& location,
                                                      uint64_t size, uint64_t alignment) noexcept {
  if (size == 0) return {};
  alignment = std::max<uint64_t>(alignment, 1);
  uint64_t needed;
  if (!round_up(size, alignment, &needed)) return OUT_OF_MEMORY;
  // Only the newest block is tried: the rest of an older one is never used again. When the
  // rounded size fits but the padding in front of it does not, a new block serves the request.
  if (Memory_Block* block = arena->current_block;
      block != nullptr && block->capacity - block->used >= needed) {
    const uint64_t padding = padding_before(*block, alignment);
    if (fits(*block, size, padding)) {
      arena->total_used += padding + size;
      return {take(*block, size, padding)};
    }
  }
  return place_in_new_block(arena, size, alignment, needed, location);
}

// arena_alloc, with the location by reference: only the slow paths read it.
[[gnu::always_inline]] inline Allocator_Result allocate(
    Arena* arena, uint64_t size, uint64_t alignment,
    const Source_Code_Location& location) noexcept {
  if ((alignment & (alignment - 1)) != 0) [[unlikely]] {
    detail::report_failed_assertion("non-power of two alignment", location);
  }
  if (Memory_Block* block = arena->current_block) [[likely]] {
    const uint64_t room = block->capacity - block->used;
    // A new block is due once the size rounded up to the alignment exceeds the room, even when
    // the size with its padding would still fit. The comparisons leave size 0 and alignment 0 to
    // allocate_elsewhere with the requests that do not fit: size 0 wraps around to beyond any
    // room, and alignment 0 makes the mask all ones and so a padding beyond any room. A size
    // within the room cannot overflow when rounded.
    const uint64_t mask = alignment - 1;
    const uint64_t needed = (size + mask) & ~mask;
    const uint64_t padding = padding_before(*block, alignment);
    if (size - 1 < room && needed <= room && padding <= room - size) [[likely]] {
      arena->total_used += padding + size;
      return {take(*block, size, padding)};
    }
  }
  return allocate_elsewhere(arena, location, size, alignment);
}

inline Allocator_Result resize(Arena* arena, void* old_memory, uint64_t old_size, uint64_t size,
                               uint64_t alignment, const Source_Code_Location& location) noexcept {
  if (old_memory == nullptr) return allocate(arena, size, alignment, location);
  std::byte* old = static_cast<std::byte*>(old_memory);
  // A block of the same size stays where it is, unless it lacks a power-of-two alignment the
  // caller asked for: moving it is what keeps the alignment promise. Any other alignment is the
  // allocation's business, and a resize that does not allocate never checks it.
  const bool aligned = is_aligned(old, alignment);
  if (size == old_size && (aligned || !is_power_of_two(alignment))) return {{old, size}};
  if (size == 0) return {{}, Allocator_Error::Mode_Not_Implemented};
  if (size < old_size && aligned) return {{old, size}};

  // Growth always moves, even for the newest allocation; the old bytes stay until Free_All.
  const Allocator_Result fresh = allocate(arena, size, alignment, location);
  if (fresh.error != Allocator_Error::None || fresh.memory.empty()) return {{}, fresh.error};
  std::memcpy(fresh.memory.data(), old, std::min(size, old_size));
  return fresh;
}

// Every mode but allocation and resizing; out of line, since most of them make calls.
[[gnu::noinline]] Allocator_Result serve_other(Arena* arena, Allocator_Mode mode, void* old_memory,
                                               const Source_Code_Location& location) noexcept {
  switch (mode) {
    case Allocator_Mode::Alloc:
    case Allocator_Mode::Alloc_Non_Zeroed:
    case Allocator_Mode::Resize:
    case Allocator_Mode::Resize_Non_Zeroed:
      break;  // served by serve
    case Allocator_Mode::Free_All:
      arena_free_all(arena, location);
      return {};
    case Allocator_Mode::Query_Features:
      if (old_memory != nullptr) *static_cast<Allocator_Mode_Set*>(old_memory) = ARENA_FEATURES;
      return {};
    case Allocator_Mode::Free:
    case Allocator_Mode::Query_Info:
      return {{}, Allocator_Error::Mode_Not_Implemented};
  }
  return {};  // modes above 7
}

// Both allocator procedures of the arena; inlined into each, so that an allocation that fits
// costs a few comparisons and additions and no further call. Alloc_Non_Zeroed is an Alloc:
// the arena's memory always reads zero.
[[gnu::always_inline]] inline Allocator_Result serve(
    Arena* arena, Allocator_Mode mode, int64_t size, int64_t alignment, void* old_memory,
    int64_t old_size, const Source_Code_Location& location) noexcept {
  if (mode == Allocator_Mode::Alloc || mode == Allocator_Mode::Alloc_Non_Zeroed) [[likely]] {
    return allocate(arena, static_cast<uint64_t>(size), static_cast<uint64_t>(alignment), location);
  }
  // Growing strings resize their newest allocation again and again.
  if (mode == Allocator_Mode::Resize || mode == Allocator_Mode::Resize_Non_Zeroed) {
    return resize(arena, old_memory, static_cast<uint64_t>(old_size), static_cast<uint64_t>(size),
                  static_cast<uint64_t>(alignment), location);
  }
  return serve_other(arena, mode, old_memory, location);
}

}  // namespace

Allocator_Result arena_alloc(Arena* arena, uint64_t size, uint64_t alignment,
                             Source_Code_Location location) noexcept {
  return allocate(arena, size, alignment, location);
}

void arena_free_all(Arena* arena, Source_Code_Location location) noexcept {
  while (arena->current_block != nullptr && arena->current_block->prev != nullptr) {
    arena_free_last_memory_block(arena, location);
  }
  if (Memory_Block* oldest = arena->current_block) {
    std::memset(oldest->base, 0, oldest->used);
    oldest->used = 0;
  }
  arena->total_used = 0;
}

void arena_free_last_memory_block(Arena* arena, Source_Code_Location location) noexcept {
  Memory_Block* newest = arena->current_block;
  if (newest == nullptr) return;
  arena->current_block = newest->prev;
  arena->total_capacity -= newest->capacity;
  memory_block_dealloc(newest, location);
}

void arena_destroy(Arena* arena, Source_Code_Location location) noexcept {
  while (arena->current_block != nullptr) arena_free_last_memory_block(arena, location);
  arena->total_used = 0;
  arena->total_capacity = 0;
}

// The data area starts at the first multiple of `alignment` after the header, so that a fresh
// block never needs padding and a request that fits its capacity always fits its data area.
Memory_Block_Result memory_block_alloc(Allocator allocator, uint64_t capacity, uint64_t alignment,
                                       Source_Code_Location location) noexcept {
  constexpr Memory_Block_Result FAILED{nullptr, Allocator_Error::Out_Of_Memory};
  alignment = std::max<uint64_t>(alignment, 1);
  uint64_t base_offset;
  uint64_t total;
  if (allocator.procedure == nullptr || !is_power_of_two(alignment) ||
      alignment > MAXIMUM_REQUEST || !round_up(sizeof(Memory_Block), alignment, &base_offset) ||
      __builtin_add_overflow(capacity, base_offset, &total) || total > MAXIMUM_REQUEST) {
    return FAILED;
  }

  const Allocator_Result result = allocator.procedure(
      allocator.data, Allocator_Mode::Alloc, static_cast<int64_t>(total),
      std::max<int64_t>(16, static_cast<int64_t>(alignment)), nullptr, 0, location);
  if (result.error != Allocator_Error::None) return {nullptr, result.error};
  if (result.memory.size() < base_offset) return FAILED;

  // The header is read from the zero-filled memory, not written over it: a block whose `used`
  // or `prev` is not zero came from an allocator that broke the Alloc contract, and its data
  // area would not read zero either.
  std::byte* start = result.memory.data();
  auto* block = std::launder(reinterpret_cast<Memory_Block*>(start));
  runtime_assert(block->used == 0 && block->prev == nullptr, "", location);
  block->allocator = allocator;
  block->base = start + base_offset;
  block->capacity = static_cast<uint64_t>(start + result.memory.size() - block->base);
  return {block};
}

void memory_block_dealloc(Memory_Block* block, Source_Code_Location location) noexcept {
  if (block == nullptr || block->allocator.procedure == nullptr) return;
  const Allocator allocator = block->allocator;
  allocator.procedure(allocator.data, Allocator_Mode::Free, 0, 0, block, 0, location);
}

Allocator_Result alloc_from_memory_block(Memory_Block* block, uint64_t size,
                                         uint64_t alignment) noexcept {
  if (block == nullptr) return OUT_OF_MEMORY;
  const uint64_t padding = padding_before(*block, std::max<uint64_t>(alignment, 1));
  if (!fits(*block, size, padding)) return OUT_OF_MEMORY;
  return {take(*block, size, padding)};
}

Allocator_Result arena_allocator_proc(void* allocator_data, Allocator_Mode mode, int64_t size,
                                      int64_t alignment, void* old_memory, int64_t old_size,
                                      Source_Code_Location location) noexcept {
  return serve(static_cast<Arena*>(allocator_data), mode, size, alignment, old_memory, old_size,
               location);
}

// Here rather than beside the per-thread record, so that the fast path inlines into it. GCC
// would fold it and arena_allocator_proc, whose bodies are the same, into one procedure that
// calls the other and copies the location on every request; no_icf keeps them apart.
#if __has_cpp_attribute(gnu::no_icf)
[[gnu::no_icf]]
#endif
Allocator_Result
default_temp_allocator_proc(void* allocator_data, Allocator_Mode mode, int64_t size,
                            int64_t alignment, void* old_memory, int64_t old_size,
                            Source_Code_Location location) noexcept {
  return serve(static_cast<Arena*>(allocator_data), mode, size, alignment, old_memory, old_size,
               location);
}

}  // namespace base::runtime
