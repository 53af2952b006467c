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
#pragma once

#include <cstddef>
#include <cstdint>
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
  static constexpr Source_Code_Location current(const char* file = __builtin_FILE(),
                                                int line = __builtin_LINE(),
#if __has_builtin(__builtin_COLUMN)
                                                int column = __builtin_COLUMN(),
#else
                                                int column = 0,
#endif
                                                const char* procedure = __builtin_FUNCTION()) noexcept {
    return {file, line, column, procedure};
  }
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
using Allocator_Proc = Allocator_Result (*)(void* allocator_data, Allocator_Mode mode,
                                            int64_t size, int64_t alignment, void* old_memory,
                                            int64_t old_size, Source_Code_Location location);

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
  Allocator allocator;                                // general purpose; lives until freed
  Allocator temp_allocator;                           // scratch memory, released in bulk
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

}  // namespace base::runtime

// The package's further parts.
#include "base/runtime/type_info.hpp"
