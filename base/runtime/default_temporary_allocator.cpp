// Each thread's scratch arena and the process clean-up that destroys it. Its allocator
// procedure, default_temp_allocator_proc, lives beside the arena's.
#include "base/runtime/runtime.hpp"

namespace base::runtime {

thread_local constinit Arena global_default_temp_allocator_data{};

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
