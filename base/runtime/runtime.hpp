// base::runtime — the ground every other package stands on.
//
// All memory comes from an `Allocator`: a procedure plus a pointer to its state. Nobody names an
// allocator of their own; they take it from the calling thread's current `Context`, which also
// carries a scratch allocator for short-lived memory, the procedure that reports a failed runtime
// assertion, and a logger. A procedure that wants its callees to use other memory makes a copy of
// its context, changes the copy and makes it current for a scope:
//
//   base::runtime::Context copy = base::runtime::context();
//   copy.allocator = core::mem::tracking_allocator(&tracker);
//   base::runtime::Context_Scope scope{copy};
//   run_everything();  // every allocation inside goes through `tracker`
//
// The package also holds the heap allocator (malloc with alignment), the per-thread scratch arena,
// the assertion reports, the process entry pieces, the type descriptions the formatter consults,
// and two small containers. It depends on no `core` package and reports on standard error with the
// `write` system call.
//
// Failures, the same way throughout: what an allocator cannot give is a result (an
// Allocator_Error, or false from a container), with nothing changed; misuse and a broken
// contract (a non-power-of-two alignment given to the arena, an allocator handing out memory
// that is not zero or not aligned as asked) stop the process through runtime_assert or panic,
// which report through the context's assertion_failure_proc at the caller's location.
#pragma once

// Every public header leads here before any C++20: an older standard meets one error naming
// the one it needs, and the missing file stops the compiler before a wall of others.
#if __cplusplus < 202002L
#error "core_time needs C++20: compile with -std=c++20 or later"
#include <core_time_needs_cpp20>
#endif

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace base::runtime {

// ---------------------------------------------------------------------------------------------
// Source locations
// ---------------------------------------------------------------------------------------------

// Where a request or a check was made. Rendered as "file_path(line:column)"; `procedure` is
// carried but never printed.
struct Source_Code_Location {
  std::string_view file_path;
  int32_t line = 0;
  int32_t column = 0;
  std::string_view procedure;

  // The caller's position, when used as a default argument.
  static constexpr Source_Code_Location current(
      const char* file = __builtin_FILE(), int line = __builtin_LINE(),
#if __has_builtin(__builtin_COLUMN)
      int column = __builtin_COLUMN(),
#else
      int column = 0,
#endif
      const char* procedure = __builtin_FUNCTION()) noexcept {
    return {file, line, column, procedure};
  }

  friend constexpr bool operator==(const Source_Code_Location&,
                                   const Source_Code_Location&) = default;
};

// ---------------------------------------------------------------------------------------------
// The allocator interface
// ---------------------------------------------------------------------------------------------

enum class Allocator_Mode : uint8_t {
  Alloc = 0,              // a new zero-filled block of `size` bytes at a multiple of `alignment`
  Free = 1,               // release `old_memory`; result empty
  Free_All = 2,           // release every block this allocator handed out
  Resize = 3,             // keep min(old_size, size) bytes; growth reads zero; null old = Alloc
  Query_Features = 4,     // write the Allocator_Mode_Set to the byte at `old_memory`
  Query_Info = 5,         // answer the Allocator_Query_Info at `old_memory`
  Alloc_Non_Zeroed = 6,   // as Alloc, contents unspecified
  Resize_Non_Zeroed = 7,  // as Resize, growth unspecified
};

enum class Allocator_Error : uint8_t {
  None = 0,
  Out_Of_Memory = 1,  // nothing to be had: the C library said no, a size overflowed, no room
  // 2 and 3 are reserved.
  Mode_Not_Implemented = 4,
};

// One byte; bit n is set when mode n is supported.
struct Allocator_Mode_Set {
  uint8_t bits = 0;

  constexpr bool contains(Allocator_Mode mode) const noexcept {
    return (bits >> static_cast<uint8_t>(mode)) & 1u;
  }
  friend constexpr bool operator==(Allocator_Mode_Set, Allocator_Mode_Set) = default;
};
static_assert(sizeof(Allocator_Mode_Set) == 1);

[[nodiscard]] constexpr Allocator_Mode_Set make_mode_set(
    std::initializer_list<Allocator_Mode> modes) noexcept {
  Allocator_Mode_Set set;
  for (const Allocator_Mode mode : modes) {
    set.bits = static_cast<uint8_t>(set.bits | 1u << static_cast<uint8_t>(mode));
  }
  return set;
}

// The operand of Query_Info: the block asked about and what the allocator knows of it.
struct Allocator_Query_Info {
  void* pointer = nullptr;
  std::optional<int64_t> size;
  std::optional<int64_t> alignment;
};

struct Allocator_Result {
  std::span<std::byte> memory;  // empty (null, 0) when nothing is handed out
  Allocator_Error error = Allocator_Error::None;
};

// An allocator procedure reads context() when it needs the current context.
using Allocator_Proc = Allocator_Result (*)(void* allocator_data, Allocator_Mode mode, int64_t size,
                                            int64_t alignment, void* old_memory, int64_t old_size,
                                            Source_Code_Location location);

struct Allocator {
  Allocator_Proc procedure = nullptr;  // null: hands out nothing; requests are no-ops
  void* data = nullptr;                // the allocator's state, passed back to `procedure`
};

// ---------------------------------------------------------------------------------------------
// The context
// ---------------------------------------------------------------------------------------------

// Never returns; the report of a failed runtime assertion or a panic.
using Assertion_Failure_Proc = void (*)(std::string_view prefix, std::string_view message,
                                        Source_Code_Location location);

// Nothing in this system calls the logger; it is carried for callers that want one.
using Logger_Proc = void (*)(void* logger_data, std::string_view text,
                             Source_Code_Location location);

struct Logger {
  Logger_Proc procedure = nullptr;
  void* data = nullptr;
};

struct Context {
  Allocator allocator;                                      // general purpose; lives until freed
  Allocator temp_allocator;                                 // scratch memory, released in bulk
  Assertion_Failure_Proc assertion_failure_proc = nullptr;  // null: the default report
  Logger logger;
};

// The calling thread's current context; a default context of that thread until a
// Context_Scope makes another one current.
const Context& context() noexcept;

// Makes `current` the calling thread's context until the scope ends, then the previous one is
// current again. `current` must outlive the scope.
class Context_Scope {
 public:
  explicit Context_Scope(const Context& current) noexcept;
  ~Context_Scope();
  Context_Scope(const Context_Scope&) = delete;
  Context_Scope& operator=(const Context_Scope&) = delete;

 private:
  const Context* previous_;
};

// A zero-filled context on which init_context has run.
Context default_context() noexcept;

// Stores the defaults into `c` (heap allocator, this thread's scratch arena, the default
// assertion report, a logger that does nothing); nothing when `c` is null.
void init_context(Context* c) noexcept;

// The logger of the default context: does nothing.
void default_logger_proc(void* logger_data, std::string_view text,
                         Source_Code_Location location) noexcept;

// ---------------------------------------------------------------------------------------------
// Assertion reports
// ---------------------------------------------------------------------------------------------

// When `condition` is false, calls the context's assertion_failure_proc (the default one when
// that is null) with the prefix "runtime assertion", `message` and `location`. A procedure that
// returns against its contract is followed by a trap: nothing runs past a failed assertion.
void runtime_assert(bool condition, std::string_view message,
                    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// As a failed runtime_assert, with the prefix "panic".
[[noreturn]] void panic(std::string_view message,
                        Source_Code_Location location = Source_Code_Location::current()) noexcept;

// Writes "<file>(<line>:<column>) <prefix>", then ": <message>" when `message` is not empty,
// then a newline, to standard error as separate unbuffered writes, and stops the process with
// an illegal-instruction trap, running no clean-up.
[[noreturn]] void default_assertion_failure_proc(std::string_view prefix, std::string_view message,
                                                 Source_Code_Location location) noexcept;

// ---------------------------------------------------------------------------------------------
// The heap allocator
// ---------------------------------------------------------------------------------------------

// malloc with any power-of-two alignment. Each block is preceded by one 8-byte word that holds
// the address the C library returned; the C library's block also holds the padding that aligns
// the user's address. Alignments of 8 or less give a multiple of 8 and cost `size` + 15 bytes.
//
//   auto [block, err] = heap_allocator_proc(nullptr, Allocator_Mode::Alloc, 100, 64, nullptr,
//                                           0, Source_Code_Location::current());
//
// Modes: Alloc (zero-filled) and Alloc_Non_Zeroed; Free (null: nothing); Resize and
// Resize_Non_Zeroed (null old_memory: an allocation; the first min(old_size, size) bytes keep
// their values at every alignment, and Resize zero-fills the growth); Query_Features writes
// HEAP_ALLOCATOR_FEATURES; Free_All and Query_Info answer Mode_Not_Implemented; modes above 7 do
// nothing. A size of 0 gives a distinct non-null address of length 0, a negative size a length of
// 0. Out_Of_Memory when the C library says no, when a size computation would overflow, or for an
// alignment above 8 that is not a power of two. `allocator_data` and `location` are ignored.
Allocator_Result heap_allocator_proc(void* allocator_data, Allocator_Mode mode, int64_t size,
                                     int64_t alignment, void* old_memory, int64_t old_size,
                                     Source_Code_Location location) noexcept;

// What the heap allocator reports to Query_Features.
inline constexpr Allocator_Mode_Set HEAP_ALLOCATOR_FEATURES =
    make_mode_set({Allocator_Mode::Alloc, Allocator_Mode::Free, Allocator_Mode::Resize,
                   Allocator_Mode::Query_Features, Allocator_Mode::Alloc_Non_Zeroed,
                   Allocator_Mode::Resize_Non_Zeroed});

// {heap_allocator_proc, nullptr}.
Allocator heap_allocator() noexcept;

// The C library layer. heap_alloc: null for a size of 0 or less, else calloc (zero) or malloc.
void* heap_alloc(int64_t size, bool zero) noexcept;
// realloc; null when it fails (the old block then stays valid) or for a negative size.
void* heap_resize(void* pointer, int64_t new_size) noexcept;
// free; nothing for null.
void heap_free(void* pointer) noexcept;

// ---------------------------------------------------------------------------------------------
// Resizing through any allocator
// ---------------------------------------------------------------------------------------------

// A block of `new_size` bytes at `alignment` holding the first min(old_size, new_size) bytes of
// `block`, growth zero-filled. Asks `allocator` as little as possible:
// - a null procedure: empty, None, no call;
// - `new_size` 0: Free of `block` (no call when it is null), empty with Free's error;
// - a null `block`: Alloc;
// - equal sizes and `block` already a multiple of `alignment`: (block, old_size), no call;
// - else Resize; an allocator that answers Mode_Not_Implemented gets Alloc, a copy and Free,
//   and the result carries Free's error.
Allocator_Result mem_resize(
    void* block, int64_t old_size, int64_t new_size, int64_t alignment, Allocator allocator,
    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// As mem_resize with Alloc_Non_Zeroed and Resize_Non_Zeroed: growth is unspecified.
Allocator_Result non_zero_mem_resize(
    void* block, int64_t old_size, int64_t new_size, int64_t alignment, Allocator allocator,
    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// What mem_resize (`zeroed`) and non_zero_mem_resize do after an allocator answered the Resize
// of `block` with Mode_Not_Implemented: Alloc (Alloc_Non_Zeroed unless `zeroed`), a copy of the
// first min(old_size, new_size) bytes, and Free of `block`; the result carries Free's error.
// For callers that ask an allocator procedure for the Resize themselves.
Allocator_Result resize_by_copying(void* block, int64_t old_size, int64_t new_size,
                                   int64_t alignment, Allocator allocator,
                                   Source_Code_Location location, bool zeroed) noexcept;

// ---------------------------------------------------------------------------------------------
// The scratch arena
// ---------------------------------------------------------------------------------------------

// A bump allocator over a chain of large zero-filled blocks from a backing allocator. Single
// allocations are never freed: Free_All keeps only the oldest block, emptied and zeroed, and
// arena_destroy returns every block. Every byte handed out reads zero at first.
//
//   Arena arena{};  // lazily: the heap allocator and 4 MiB blocks on the first request
//   Allocator scratch{arena_allocator_proc, &arena};
//   ... requests through `scratch` ...
//   arena_destroy(&arena);
//
// An Arena is not safe for use by several threads at once.

inline constexpr uint64_t DEFAULT_MINIMUM_BLOCK_SIZE = uint64_t{4} * 1024 * 1024;

// What an arena reports to Query_Features. It also serves Resize_Non_Zeroed, as a Resize.
inline constexpr Allocator_Mode_Set ARENA_FEATURES =
    make_mode_set({Allocator_Mode::Alloc, Allocator_Mode::Free_All, Allocator_Mode::Resize,
                   Allocator_Mode::Query_Features, Allocator_Mode::Alloc_Non_Zeroed});

// The header at the start of every block; the data area follows it, at `base`.
struct Memory_Block {
  Memory_Block* prev = nullptr;  // the next older block; null for the oldest
  Allocator allocator;           // where the block came from and goes back to
  std::byte* base = nullptr;     // the data area; every byte from base + used on is zero
  uint64_t used = 0;             // bytes of the data area handed out, padding included
  uint64_t capacity = 0;         // bytes in the data area
};

struct Arena {
  Allocator backing_allocator;            // null procedure: the heap allocator, chosen lazily
  Memory_Block* current_block = nullptr;  // newest block; requests are placed only here
  uint64_t total_used = 0;          // bytes handed out since the last Free_All, padding included
  uint64_t total_capacity = 0;      // sum of the chain's capacities
  uint64_t minimum_block_size = 0;  // 0: DEFAULT_MINIMUM_BLOCK_SIZE, chosen lazily
};

// The Allocator_Proc of an Arena (`allocator_data`). Modes: Alloc and Alloc_Non_Zeroed place a
// request (both read zero); Free_All; Resize and Resize_Non_Zeroed (the same: a null
// old_memory allocates; an equal size keeps the address, unless it lacks a power-of-two
// alignment that was asked for; a shrink keeps an address that has the alignment; size 0
// answers Mode_Not_Implemented; anything else copies into a new allocation and never reclaims
// the old one); Query_Features writes ARENA_FEATURES; Free and Query_Info answer
// Mode_Not_Implemented; modes above 7 do nothing. A non-power-of-two alignment given to a
// request that allocates is a failed runtime assertion, "non-power of two alignment", at
// `location`.
Allocator_Result arena_allocator_proc(void* allocator_data, Allocator_Mode mode, int64_t size,
                                      int64_t alignment, void* old_memory, int64_t old_size,
                                      Source_Code_Location location) noexcept;

// `size` zero bytes at a multiple of `alignment` (0 counts as 1). Size 0: empty, None, no block.
// A request whose size rounded up to the alignment exceeds the current block's room, or whose
// padding then does not fit, is placed in a new block of at least minimum_block_size bytes; the
// old block's rest is never used again. A backing allocator's
// error is returned with the arena unchanged; Out_Of_Memory when the size overflows.
Allocator_Result arena_alloc(
    Arena* arena, uint64_t size, uint64_t alignment,
    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// Returns all blocks but the oldest to their allocators, zeroes the oldest block's used bytes
// and empties it; total_used becomes 0. The backing allocator and minimum block size stay.
void arena_free_all(Arena* arena,
                    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// Returns the newest block to its allocator; its predecessor becomes current.
void arena_free_last_memory_block(
    Arena* arena, Source_Code_Location location = Source_Code_Location::current()) noexcept;

// Returns every block, newest first; total_used and total_capacity become 0.
void arena_destroy(Arena* arena,
                   Source_Code_Location location = Source_Code_Location::current()) noexcept;

struct Memory_Block_Result {
  Memory_Block* block = nullptr;
  Allocator_Error error = Allocator_Error::None;
};

// A zero-filled block from `allocator` whose data area holds `capacity` bytes and starts at a
// multiple of `alignment`, a power of two (0 counts as 1), when the allocator honours the
// alignment it is asked for. Null with the allocator's error; Out_Of_Memory for a null
// procedure, another alignment, or a total size that would overflow. The header is read from
// the memory the allocator returned: a `used` or `prev` that is not zero (an allocator that does
// not zero what Alloc hands out) is a failed runtime assertion with an empty message.
[[nodiscard]] Memory_Block_Result memory_block_alloc(
    Allocator allocator, uint64_t capacity, uint64_t alignment,
    Source_Code_Location location = Source_Code_Location::current()) noexcept;

// Returns `block` to the allocator recorded in it; nothing for null.
void memory_block_dealloc(Memory_Block* block,
                          Source_Code_Location location = Source_Code_Location::current()) noexcept;

// Places `size` bytes at a multiple of `alignment` (a power of two) after the block's used
// bytes. Out_Of_Memory, the block unchanged, for a null block or when the padded size does not
// fit.
Allocator_Result alloc_from_memory_block(Memory_Block* block, uint64_t size,
                                         uint64_t alignment) noexcept;

// Each thread's own scratch arena: zero at thread start, filled on its first request. The
// default context of a thread uses its record as temp_allocator data.
extern thread_local constinit Arena global_default_temp_allocator_data;

// arena_allocator_proc on `allocator_data`, the calling thread's
// global_default_temp_allocator_data.
Allocator_Result default_temp_allocator_proc(void* allocator_data, Allocator_Mode mode,
                                             int64_t size, int64_t alignment, void* old_memory,
                                             int64_t old_size,
                                             Source_Code_Location location) noexcept;

// arena_destroy, then zeroes the whole record so that the next request starts over with the
// defaults; nothing for null.
void default_temp_allocator_destroy(Arena* arena) noexcept;

// Gives back, when it ends, the scratch memory handed out during its life, and keeps what was
// handed out before it began, so that a loop which formats a message per request stays flat:
//
//   for (const Request& request : requests) {
//     base::runtime::Scratch_Scope scratch;
//     respond(core::fmt::tprintf("%v %v", request.id, request.time));
//   }
//
// It records the position of an arena (by default the one behind the context's temp_allocator;
// none, and the scope does nothing, when that is not an arena) and at its end returns the
// blocks added since, zeroes the bytes handed out since and restores the arena's position and
// total_used. A scope that began on an empty arena keeps its oldest block, emptied, for the next
// one. Scopes nest and end in reverse order, on the thread where they began; nothing handed out
// inside a scope may be used after it. When the arena was freed or destroyed inside the scope,
// the scope leaves it as it finds it.
class [[nodiscard]] Scratch_Scope {
 public:
  Scratch_Scope() noexcept;
  explicit Scratch_Scope(Arena* arena) noexcept;
  ~Scratch_Scope();
  Scratch_Scope(const Scratch_Scope&) = delete;
  Scratch_Scope& operator=(const Scratch_Scope&) = delete;

 private:
  Arena* arena_;
  Memory_Block* block_;  // the arena's newest block when the scope began
  uint64_t used_;        // and its used bytes then
  uint64_t total_used_;
};

// ---------------------------------------------------------------------------------------------
// Process clean-up
// ---------------------------------------------------------------------------------------------

// Runs the finalisers under the current context: destroys the calling thread's scratch arena.
// Besides, every thread's scratch arena is destroyed when the thread ends, without a call (the
// main thread's at exit, where this clean-up has already emptied it); a thread that gave its
// arena a backing allocator with state keeps that state alive until then.
void cleanup_runtime() noexcept;

// Makes a fresh default context current and runs cleanup_runtime; for paths that start
// without a context (the process exit).
void _cleanup_runtime_contextless() noexcept;

// ---------------------------------------------------------------------------------------------
// The process entry, in the target base_runtime_entry that only programs link
// ---------------------------------------------------------------------------------------------

// The process arguments, argc C strings, as the entry received them. Nothing reads them.
extern std::span<char*> args;

// Run by the entry before the program's main; it has nothing to do.
void startup_runtime() noexcept;

// ---------------------------------------------------------------------------------------------
// Inline implementation
// ---------------------------------------------------------------------------------------------

namespace detail {
[[noreturn]] void report_failed_assertion(std::string_view message,
                                          const Source_Code_Location& location) noexcept;

// Null until this thread reads its context or a scope is entered. constinit keeps each read a
// plain thread-local load with no initialisation check.
extern thread_local constinit const Context* current_context;
const Context& thread_default_context() noexcept;

// Has the calling thread's scratch arena destroyed when the thread ends; called each time that
// arena takes a block.
void release_scratch_at_thread_end() noexcept;
}  // namespace detail

inline const Context& context() noexcept {
  const Context* current = detail::current_context;
  return current != nullptr ? *current : detail::thread_default_context();
}

// Inline, so that a check that holds costs one test and no copy of the location.
inline void runtime_assert(bool condition, std::string_view message,
                           Source_Code_Location location) noexcept {
  if (!condition) [[unlikely]] {
    detail::report_failed_assertion(message, location);
  }
}

inline Context_Scope::Context_Scope(const Context& current) noexcept
    : previous_(detail::current_context) {
  detail::current_context = &current;
}

inline Context_Scope::~Context_Scope() {
  detail::current_context = previous_;
}

}  // namespace base::runtime

// The package's further parts.
#include "base/runtime/containers.hpp"
#include "base/runtime/memory_resource.hpp"
#include "base/runtime/type_info.hpp"
