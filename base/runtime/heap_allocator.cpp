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
constexpr Allocator_Mode_Set HEAP_FEATURES{0xDB};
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

// A block of `size` bytes at `alignment`, new or (with `old`) by realloc of the C library's
// block of `old`, whose first min(old_size, size) bytes keep their values. Negative sizes count
// as 0: they give a valid block of length 0.
Allocator_Result aligned_alloc(int64_t size, int64_t alignment, void* old, int64_t old_size,
                               bool zero) noexcept {
  const int64_t length = std::max<int64_t>(size, 0);
  const int64_t a = std::max(alignment, WORD);
  if ((a & (a - 1)) != 0) return OUT_OF_MEMORY;  // a is at least 8, so a - 1 cannot overflow
  int64_t space;  // the block and the largest padding that can align it
  int64_t total;  // what the C library is asked for
  if (__builtin_add_overflow(length, a - 1, &space) ||
      __builtin_add_overflow(space, WORD, &total)) {
    return OUT_OF_MEMORY;
  }

  int64_t old_offset = 0;  // from the C library's block to `old`
  int64_t kept = 0;        // bytes of `old` that must read as before
  // A small zeroed block is cleared here rather than by calloc, which the C library's
  // per-thread cache does not serve; a large one comes from calloc, whose fresh pages are zero
  // already and take no memory until written.
  const bool clear_here = zero && old == nullptr && total < LARGE_BLOCK;
  std::byte* raw;
  if (old == nullptr) {
    raw = static_cast<std::byte*>(heap_alloc(total, zero && !clear_here));
  } else {
    std::byte* old_raw = c_library_block_of(old);
    old_offset = static_cast<std::byte*>(old) - old_raw;
    kept = std::min(std::max<int64_t>(old_size, 0), length);
    // A block first made at a larger alignment can sit further in than `space` allows for.
    raw = static_cast<std::byte*>(heap_resize(old_raw, std::max(total, old_offset + kept)));
  }
  if (raw == nullptr) return OUT_OF_MEMORY;

  const uintptr_t after_word = reinterpret_cast<uintptr_t>(raw) + WORD;
  const uintptr_t mask = static_cast<uintptr_t>(a) - 1;
  const int64_t offset = WORD + static_cast<int64_t>(((after_word + mask) & ~mask) - after_word);
  std::byte* user = raw + offset;  // padding below `a`, so the block fits in `space`
  // realloc keeps bytes at their distance from the C library's block; when that distance
  // changed with the C library's address, move them to the new aligned address.
  if (offset != old_offset && kept > 0) {
    std::memmove(user, raw + old_offset, static_cast<size_t>(kept));
  }
  if (clear_here) std::memset(user, 0, static_cast<size_t>(length));
  record_c_library_block(user, raw);
  return {{user, static_cast<size_t>(length)}, Allocator_Error::None};
}

void aligned_free(void* user) noexcept {
  if (user != nullptr) heap_free(c_library_block_of(user));
}

Allocator_Result aligned_resize(void* user, int64_t old_size, int64_t new_size, int64_t alignment,
                                bool zero) noexcept {
  if (user == nullptr) return {};
  const Allocator_Result result = aligned_alloc(new_size, alignment, user, old_size, zero);
  if (result.error != Allocator_Error::None) return result;
  const size_t old_length = length_of(old_size);
  if (zero && result.memory.size() > old_length) {
    std::memset(result.memory.data() + old_length, 0, result.memory.size() - old_length);
  }
  return result;
}

Allocator_Result resize_or_alloc(void* old_memory, int64_t old_size, int64_t size,
                                 int64_t alignment, bool zero) noexcept {
  if (old_memory == nullptr) return aligned_alloc(size, alignment, nullptr, 0, zero);
  return aligned_resize(old_memory, old_size, size, alignment, zero);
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
  switch (mode) {
    case Allocator_Mode::Alloc:
      return aligned_alloc(size, alignment, nullptr, 0, true);
    case Allocator_Mode::Alloc_Non_Zeroed:
      return aligned_alloc(size, alignment, nullptr, 0, false);
    case Allocator_Mode::Free:
      aligned_free(old_memory);
      return {};
    case Allocator_Mode::Resize:
      return resize_or_alloc(old_memory, old_size, size, alignment, true);
    case Allocator_Mode::Resize_Non_Zeroed:
      return resize_or_alloc(old_memory, old_size, size, alignment, false);
    case Allocator_Mode::Query_Features:
      if (old_memory != nullptr) *static_cast<Allocator_Mode_Set*>(old_memory) = HEAP_FEATURES;
      return {};
    case Allocator_Mode::Free_All:
    case Allocator_Mode::Query_Info:
      return {{}, Allocator_Error::Mode_Not_Implemented};
  }
  return {};  // modes above 7
}

}  // namespace base::runtime
