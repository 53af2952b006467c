// The heap allocator: the C library's malloc family with any power-of-two alignment.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

namespace {

// Every block is preceded by one word holding the address the C library returned for it.
constexpr int64_t WORD = sizeof(void*);

constexpr int64_t LARGE_BLOCK = 4096;
static_assert(HEAP_ALLOCATOR_FEATURES.bits == 0xDB);
constexpr Allocator_Result OUT_OF_MEMORY{{}, Allocator_Error::Out_Of_Memory};

std::byte* c_library_block_of(const void* user) noexcept {
  std::byte* raw;
  std::memcpy(&raw, static_cast<const std::byte*>(user) - WORD, sizeof raw);
  return raw;
}

void record_c_library_block(std::byte* user, std::byte* raw) noexcept {
  std::memcpy(user - WORD, &raw, sizeof raw);
}

size_t length_of(int64_t size) noexcept {
  return static_cast<size_t>(std::max<int64_t>(size, 0));
}

// What a block of `size` bytes at `alignment` asks of the C library. Negative sizes count as 0:
// they give a valid block of length 0.
struct Layout {
  int64_t length;     // the user's bytes
  int64_t alignment;  // a power of two, at least WORD
  int64_t total;      // the block, the largest padding that can align it, and the word
};

// False for an alignment above WORD that is not a power of two, or a total that overflows.
bool plan(int64_t size, int64_t alignment, Layout* layout) noexcept {
  const int64_t length = std::max<int64_t>(size, 0);
  const int64_t a = std::max(alignment, WORD);
  if ((a & (a - 1)) != 0) return false;  // a is at least 8, so a - 1 cannot overflow
  int64_t space;                         // the block and the largest padding that can align it
  if (__builtin_add_overflow(length, a - 1, &space) ||
      __builtin_add_overflow(space, WORD, &layout->total)) {
    return false;
  }
  layout->length = length;
  layout->alignment = a;
  return true;
}

// The first multiple of `alignment` after the word at the start of the C library's block `raw`;
// the padding is below `alignment`, so the user's block fits in the total.
std::byte* user_address(std::byte* raw, int64_t alignment) noexcept {
  const uintptr_t after_word = reinterpret_cast<uintptr_t>(raw) + WORD;
  const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
  return raw + WORD + (((after_word + mask) & ~mask) - after_word);
}

Allocator_Result handed_out(std::byte* user, std::byte* raw, int64_t length) noexcept {
  record_c_library_block(user, raw);
  return {{user, static_cast<size_t>(length)}, Allocator_Error::None};
}

// Zeroes the `length` bytes at `memory` with a few overlapping stores instead of a call, for the
// small blocks most requests make; longer ones go to memset.
void clear(std::byte* memory, size_t length) noexcept {
  if (length > 64) {
    std::memset(memory, 0, length);
  } else if (length >= 16) {
    std::memset(memory, 0, 16);
    std::memset(memory + length - 16, 0, 16);
    if (length > 32) {
      std::memset(memory + 16, 0, 16);
      std::memset(memory + length - 32, 0, 16);
    }
  } else if (length >= 8) {
    std::memset(memory, 0, 8);
    std::memset(memory + length - 8, 0, 8);
  } else if (length >= 4) {
    std::memset(memory, 0, 4);
    std::memset(memory + length - 4, 0, 4);
  } else if (length > 0) {
    memory[0] = memory[length / 2] = memory[length - 1] = std::byte{0};
  }
}

// A new block of `size` bytes at `alignment`, zero-filled when asked.
Allocator_Result new_block(int64_t size, int64_t alignment, bool zero) noexcept {
  Layout layout;
  if (!plan(size, alignment, &layout)) return OUT_OF_MEMORY;
  // A small zeroed block is cleared here rather than by calloc, which the C library's
  // per-thread cache does not serve; a large one comes from calloc, whose fresh pages are zero
  // already and take no memory until written.
  const bool clear_here = zero && layout.total < LARGE_BLOCK;
  std::byte* raw = static_cast<std::byte*>(heap_alloc(layout.total, zero && !clear_here));
  if (raw == nullptr) return OUT_OF_MEMORY;
  std::byte* user = user_address(raw, layout.alignment);
  if (clear_here) clear(user, static_cast<size_t>(layout.length));
  return handed_out(user, raw, layout.length);
}

// `old`'s block made `size` bytes at `alignment` by realloc of its C library block; the first
// min(old_size, size) bytes keep their values, the rest is unspecified.
Allocator_Result reallocated_block(void* old, int64_t old_size, int64_t size,
                                   int64_t alignment) noexcept {
  Layout layout;
  if (!plan(size, alignment, &layout)) return OUT_OF_MEMORY;
  std::byte* old_raw = c_library_block_of(old);
  const int64_t old_offset = static_cast<std::byte*>(old) - old_raw;
  const int64_t kept = std::min(std::max<int64_t>(old_size, 0), layout.length);
  // A block first made at a larger alignment can sit further in than the total allows for.
  std::byte* raw =
      static_cast<std::byte*>(heap_resize(old_raw, std::max(layout.total, old_offset + kept)));
  if (raw == nullptr) return OUT_OF_MEMORY;
  std::byte* user = user_address(raw, layout.alignment);
  // realloc keeps bytes at their distance from the C library's block; when that distance
  // changed with the C library's address, move them to the new aligned address.
  if (user - raw != old_offset && kept > 0) {
    std::memmove(user, raw + old_offset, static_cast<size_t>(kept));
  }
  return handed_out(user, raw, layout.length);
}

void aligned_free(void* user) noexcept {
  if (user != nullptr) heap_free(c_library_block_of(user));
}

Allocator_Result aligned_resize(void* user, int64_t old_size, int64_t new_size, int64_t alignment,
                                bool zero) noexcept {
  if (user == nullptr) return {};
  const Allocator_Result result = reallocated_block(user, old_size, new_size, alignment);
  if (result.error != Allocator_Error::None) return result;
  const size_t old_length = length_of(old_size);
  if (zero && result.memory.size() > old_length) {
    std::memset(result.memory.data() + old_length, 0, result.memory.size() - old_length);
  }
  return result;
}

Allocator_Result resize_or_alloc(void* old_memory, int64_t old_size, int64_t size,
                                 int64_t alignment, bool zero) noexcept {
  if (old_memory == nullptr) return new_block(size, alignment, zero);
  return aligned_resize(old_memory, old_size, size, alignment, zero);
}

// Every mode but Alloc and Free; out of line, so that the registers its paths need are saved
// only on them.
[[gnu::noinline]] Allocator_Result serve_other(Allocator_Mode mode, int64_t size, int64_t alignment,
                                               void* old_memory, int64_t old_size) noexcept {
  switch (mode) {
    case Allocator_Mode::Alloc:
    case Allocator_Mode::Free:
      break;  // served by heap_allocator_proc
    case Allocator_Mode::Alloc_Non_Zeroed:
      return new_block(size, alignment, false);
    case Allocator_Mode::Resize:
      return resize_or_alloc(old_memory, old_size, size, alignment, true);
    case Allocator_Mode::Resize_Non_Zeroed:
      return resize_or_alloc(old_memory, old_size, size, alignment, false);
    case Allocator_Mode::Query_Features:
      if (old_memory != nullptr)
        *static_cast<Allocator_Mode_Set*>(old_memory) = HEAP_ALLOCATOR_FEATURES;
      return {};
    case Allocator_Mode::Free_All:
    case Allocator_Mode::Query_Info:
      return {{}, Allocator_Error::Mode_Not_Implemented};
  }
  return {};  // modes above 7
}

}  // namespace

void* heap_alloc(int64_t size, bool zero) noexcept {
  if (size <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(size);
  return zero ? std::calloc(1, bytes) : std::malloc(bytes);
}

// realloc to 0 bytes may free the block and return null; it is refused instead, so that null
// always means the old block is intact.
void* heap_resize(void* pointer, int64_t new_size) noexcept {
  if (new_size <= 0) return nullptr;
  return std::realloc(pointer, static_cast<size_t>(new_size));
}

void heap_free(void* pointer) noexcept {
  std::free(pointer);
}

Allocator heap_allocator() noexcept {
  return {heap_allocator_proc, nullptr};
}

Allocator_Result heap_allocator_proc(void*, Allocator_Mode mode, int64_t size, int64_t alignment,
                                     void* old_memory, int64_t old_size,
                                     Source_Code_Location) noexcept {
  // The two requests nearly every caller makes come first.
  if (mode == Allocator_Mode::Alloc) [[likely]] {
    return new_block(size, alignment, true);
  }
  if (mode == Allocator_Mode::Free) [[likely]] {
    aligned_free(old_memory);
    return {};
  }
  return serve_other(mode, size, alignment, old_memory, old_size);
}

}  // namespace base::runtime
