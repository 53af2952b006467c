// The scratch scope, and the release of a thread's scratch arena when the thread ends.
#include <cstring>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

namespace {

// The arena behind an allocator, when it is one.
Arena* arena_behind(Allocator allocator) noexcept {
  if (allocator.procedure == default_temp_allocator_proc ||
      allocator.procedure == arena_allocator_proc) {
    return static_cast<Arena*>(allocator.data);
  }
  return nullptr;
}

// Whether `block` is still in the arena's chain with at least `used` bytes handed out; false
// once a free-all or a destruction has returned or emptied it. A null block is the empty arena.
bool still_holds(const Arena& arena, const Memory_Block* block, uint64_t used) noexcept {
  if (block == nullptr) return true;
  for (const Memory_Block* b = arena.current_block; b != nullptr; b = b->prev) {
    if (b == block) return b->used >= used;
  }
  return false;
}

// Thread-local objects with a destructor have it registered on their first use in a thread, so
// a thread that never takes a scratch block pays nothing.
struct Scratch_Release {
  bool armed = false;
  ~Scratch_Release() { default_temp_allocator_destroy(&global_default_temp_allocator_data); }
};
thread_local Scratch_Release scratch_release;

}  // namespace

Scratch_Scope::Scratch_Scope() noexcept : Scratch_Scope(arena_behind(context().temp_allocator)) {}

Scratch_Scope::Scratch_Scope(Arena* arena) noexcept
    : arena_(arena),
      block_(arena != nullptr ? arena->current_block : nullptr),
      used_(block_ != nullptr ? block_->used : 0),
      total_used_(arena != nullptr ? arena->total_used : 0) {}

Scratch_Scope::~Scratch_Scope() {
  if (arena_ == nullptr || !still_holds(*arena_, block_, used_)) return;
  if (block_ == nullptr) {
    arena_free_all(arena_);
    return;
  }
  while (arena_->current_block != block_) arena_free_last_memory_block(arena_);
  // The arena's memory reads zero above each block's used bytes.
  std::memset(block_->base + used_, 0, block_->used - used_);
  block_->used = used_;
  arena_->total_used = total_used_;
}

namespace detail {

void release_scratch_at_thread_end() noexcept {
  scratch_release.armed = true;
}

}  // namespace detail

}  // namespace base::runtime
