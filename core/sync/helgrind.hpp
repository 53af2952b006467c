// The Helgrind client requests around a mutex, in one place. Without the Valgrind headers they
// are nothing; outside Valgrind they cost one test of a flag read at start-up.
#pragma once

#if __has_include(<valgrind/helgrind.h>)
#include <valgrind/helgrind.h>
#define CORE_SYNC_HAS_HELGRIND 1
#else
#define CORE_SYNC_HAS_HELGRIND 0
#endif

namespace core::sync::helgrind {

#if CORE_SYNC_HAS_HELGRIND
inline bool ask_whether_under_valgrind() noexcept {
  return RUNNING_ON_VALGRIND != 0;
}

// Asked once: each request is a few instructions and stores even in a native run.
inline const bool under_valgrind = ask_whether_under_valgrind();

inline void lock_before(const void* mutex) noexcept {
  if (under_valgrind) VALGRIND_HG_MUTEX_LOCK_PRE(mutex, 0);
}
inline void lock_after(const void* mutex) noexcept {
  if (under_valgrind) VALGRIND_HG_MUTEX_LOCK_POST(mutex);
}
inline void unlock_before(const void* mutex) noexcept {
  if (under_valgrind) VALGRIND_HG_MUTEX_UNLOCK_PRE(mutex);
}
inline void unlock_after(const void* mutex) noexcept {
  if (under_valgrind) VALGRIND_HG_MUTEX_UNLOCK_POST(mutex);
}
#else
inline constexpr bool under_valgrind = false;

inline void lock_before(const void*) noexcept {}
inline void lock_after(const void*) noexcept {}
inline void unlock_before(const void*) noexcept {}
inline void unlock_after(const void*) noexcept {}
#endif

}  // namespace core::sync::helgrind
