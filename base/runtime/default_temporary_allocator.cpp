// Each thread's scratch arena and the process clean-up that destroys it.
#include "base/runtime/runtime.hpp"

namespace base::runtime {

thread_local constinit Arena global_default_temp_allocator_data{};

Allocator_Result default_temp_allocator_proc(void* allocator_data, Allocator_Mode mode,
                                             int64_t size, int64_t alignment, void* old_memory,
                                             int64_t old_size,
                                             Source_Code_Location location) noexcept {
  return arena_allocator_proc(allocator_data, mode, size, alignment, old_memory, old_size,
                              location);
}

void default_temp_allocator_destroy(Arena* arena) noexcept {
  if (arena == nullptr) return;
  arena_destroy(arena);
  *arena = Arena{};
}

void cleanup_runtime() noexcept {
  default_temp_allocator_destroy(&global_default_temp_allocator_data);
}

void _cleanup_runtime_contextless() noexcept {
  const Context fresh = default_context();
  const Context_Scope scope{fresh};
  cleanup_runtime();
}

}  // namespace base::runtime
