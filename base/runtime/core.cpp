// The context, the assertion reports and resizing through any allocator.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

// ---------------------------------------------------------------------------------------------
// The context
// ---------------------------------------------------------------------------------------------

namespace detail {

// Null until a context is set for the thread. Constant initialization lets it be read without any
// start-up code having run first.
thread_local constinit const Context* current_context = nullptr;

// Reached once per thread, and again after a scope entered before the first read has ended.
const Context& thread_default_context() noexcept {
  // Starts out empty and is filled on the first call in each thread. The unset allocator procedure
  // doubles as the "not filled yet" mark, so a later call reuses the same object.
  thread_local constinit Context default_for_thread{};
  if (default_for_thread.allocator.procedure == nullptr) init_context(&default_for_thread);
  // Publishes the object so that later reads find it directly. The pointer stays good until the
  // thread ends, because the object has thread storage duration.
  current_context = &default_for_thread;
  return default_for_thread;
}

}  // namespace detail

// Returns an independent copy, but its temp_allocator is a procedure and a pointer, so further
// copies of it refer to the same temporary storage state.
Context default_context() noexcept {
  Context c{};
  init_context(&c);
  return c;
}

// Sets the fields named below and leaves others as they were, so a caller wanting a fully fresh
// context starts from Context{}, as default_context does. Null is ignored.
void init_context(Context* c) noexcept {
  if (c == nullptr) return;
  c->allocator = heap_allocator();
  c->temp_allocator = {default_temp_allocator_proc, &global_default_temp_allocator_data};
  c->assertion_failure_proc = default_assertion_failure_proc;
  c->logger = {default_logger_proc, nullptr};
}

void default_logger_proc(void*, std::string_view, Source_Code_Location) noexcept {}

// ---------------------------------------------------------------------------------------------
// Assertion reports
// ---------------------------------------------------------------------------------------------

namespace {

// Errors are not examined: there is nowhere left to report them.
void write_to_stderr(std::string_view text) noexcept {
  while (!text.empty()) {
    // A write may take only part of the text: if 4 of 10 bytes go out, the next round sends the
    // remaining 6. Zero or an error ends the loop, so it cannot spin.
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// The runtime's own decimal writer, for the line and column of assertion reports alone: every
// other decimal goes through core::strconv::write_decimal, which the runtime cannot use because
// nothing here may depend on core.
void write_decimal(int32_t value) noexcept {
  // A sign and ten digits are the longest int32_t, so the conversion cannot run out of room and
  // its error code needs no check. No terminator is written; the length comes from the end
  // pointer.
  char digits[11];  // "-2147483648"
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  write_to_stderr({digits, static_cast<size_t>(end - digits)});
}

void write_location(const Source_Code_Location& location) noexcept {
  write_to_stderr(location.file_path);
  write_to_stderr("(");
  write_decimal(location.line);
  write_to_stderr(":");
  write_decimal(location.column);
  write_to_stderr(")");
}

// Stops the process with an illegal-instruction fault (SIGILL), as the reports promise: on x86-64
// __builtin_trap is one (ud2), but on aarch64 it is a breakpoint (brk, SIGTRAP), so there the
// permanently undefined instruction is executed instead.
[[noreturn]] void illegal_instruction() noexcept {
#if defined(__aarch64__)
  asm volatile("udf #0");
  // The compiler does not know that the instruction above never continues; this tells it so, as
  // [[noreturn]] requires.
  __builtin_unreachable();
#else
  __builtin_trap();
#endif
}

// Common end of failed assertions and panics. The handler comes from the current context, so a
// scope can substitute its own, and an unset one falls back to the default. As the function is
// noexcept, an exception leaving the handler would end in std::terminate.
[[noreturn]] void report_failure(std::string_view prefix, std::string_view message,
                                 const Source_Code_Location& location) noexcept {
  Assertion_Failure_Proc proc = context().assertion_failure_proc;
  if (proc == nullptr) proc = default_assertion_failure_proc;
  proc(prefix, message, location);
  illegal_instruction();  // a procedure that returned against its contract
}

}  // namespace

void detail::report_failed_assertion(std::string_view message,
                                     const Source_Code_Location& location) noexcept {
  report_failure("runtime assertion", message, location);
}

void panic(std::string_view message, Source_Code_Location location) noexcept {
  report_failure("panic", message, location);
}

// Writes one line such as "tracker.cpp(7:9) panic: allocation not aligned to a cache line", then
// traps. An empty message drops the colon too. The text goes straight to the descriptor without
// allocating or buffering, so nothing is left to flush when the process stops.
void default_assertion_failure_proc(std::string_view prefix, std::string_view message,
                                    Source_Code_Location location) noexcept {
  write_location(location);
  write_to_stderr(" ");
  write_to_stderr(prefix);
  if (!message.empty()) {
    write_to_stderr(": ");
    write_to_stderr(message);
  }
  write_to_stderr("\n");
  illegal_instruction();
}

// ---------------------------------------------------------------------------------------------
// Resizing through any allocator
// ---------------------------------------------------------------------------------------------

namespace {

// The two modes must agree on zeroing, since resize_with may use either one for the same call.
struct Resize_Modes {
  Allocator_Mode alloc;
  Allocator_Mode resize;
};
constexpr Resize_Modes ZEROING{Allocator_Mode::Alloc, Allocator_Mode::Resize};
constexpr Resize_Modes NON_ZEROING{Allocator_Mode::Alloc_Non_Zeroed,
                                   Allocator_Mode::Resize_Non_Zeroed};

bool is_aligned(const void* block, int64_t alignment) noexcept {
  // Handling 0 and negative alignments here keeps them away from the modulo, where 0 would divide
  // by zero.
  return alignment <= 1 ||
         reinterpret_cast<uintptr_t>(block) % static_cast<uintptr_t>(alignment) == 0;
}

size_t byte_count(int64_t size) noexcept {
  // A negative size counts as zero; cast directly, -1 would become the largest size_t.
  return static_cast<size_t>(std::max<int64_t>(size, 0));
}

// The order of the checks matters: size zero means free even when a block exists, a null block
// means allocate, and only a real change of size or alignment reaches the allocator's resize mode.
Allocator_Result resize_with(Resize_Modes modes, void* block, int64_t old_size, int64_t new_size,
                             int64_t alignment, Allocator allocator,
                             Source_Code_Location location) noexcept {
  const auto allocate = [&](Allocator_Mode mode, void* old_memory) {
    // Without an old block the old size is reported as 0, whatever the caller passed.
    return allocator.procedure(allocator.data, mode, new_size, alignment, old_memory,
                               old_memory == nullptr ? 0 : old_size, location);
  };
  const auto free_block = [&] {
    return allocator
        .procedure(allocator.data, Allocator_Mode::Free, 0, 0, block, old_size, location)
        .error;
  };

  // Gives no memory, which Dynamic_Array's grow recognizes by the null data pointer.
  if (allocator.procedure == nullptr) return {};
  if (new_size == 0) return {{}, block == nullptr ? Allocator_Error::None : free_block()};
  if (block == nullptr) return allocate(modes.alloc, nullptr);
  // Equal sizes are not enough: a block on an 8-byte boundary asked for at 64 still has to go to
  // the allocator.
  if (old_size == new_size && is_aligned(block, alignment)) {
    return {{static_cast<std::byte*>(block), byte_count(old_size)}};
  }

  const Allocator_Result resized = allocate(modes.resize, block);
  // Only a missing resize mode leads to copying. Other errors, such as running out of memory, go
  // back to the caller as they are.
  if (resized.error != Allocator_Error::Mode_Not_Implemented) return resized;
  return resize_by_copying(block, old_size, new_size, alignment, allocator, location,
                           modes.alloc == Allocator_Mode::Alloc);
}

}  // namespace

Allocator_Result resize_by_copying(void* block, int64_t old_size, int64_t new_size,
                                   int64_t alignment, Allocator allocator,
                                   Source_Code_Location location, bool zeroed) noexcept {
  // The new block is obtained before the old one is touched, so on failure the caller still owns
  // the old block with its contents.
  const Allocator_Result fresh = allocator.procedure(
      allocator.data, zeroed ? Allocator_Mode::Alloc : Allocator_Mode::Alloc_Non_Zeroed, new_size,
      alignment, nullptr, 0, location);
  if (fresh.error != Allocator_Error::None) return fresh;
  // Growing from 24 to 1000 bytes copies 24, and shrinking from 300000 to 40 copies 40. Using the
  // size actually handed out keeps the copy inside the new block, and skipping an empty copy
  // avoids giving memcpy null pointers.
  const size_t kept = std::min(fresh.memory.size(), byte_count(old_size));
  if (kept > 0) std::memcpy(fresh.memory.data(), block, kept);
  const Allocator_Error freed =
      allocator.procedure(allocator.data, Allocator_Mode::Free, 0, 0, block, old_size, location)
          .error;
  // The new block is returned together with whatever Free answered.
  return {fresh.memory, freed};
}

// Bytes gained by growing are requested as zero, through the zeroing modes. A new size of 0 frees
// the block.
Allocator_Result mem_resize(void* block, int64_t old_size, int64_t new_size, int64_t alignment,
                            Allocator allocator, Source_Code_Location location) noexcept {
  return resize_with(ZEROING, block, old_size, new_size, alignment, allocator, location);
}

// Makes the same decisions as mem_resize but asks for no zeroing, so the caller must write the
// bytes past the old size before reading them.
Allocator_Result non_zero_mem_resize(void* block, int64_t old_size, int64_t new_size,
                                     int64_t alignment, Allocator allocator,
                                     Source_Code_Location location) noexcept {
  return resize_with(NON_ZEROING, block, old_size, new_size, alignment, allocator, location);
}

}  // namespace base::runtime
