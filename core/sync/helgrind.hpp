// The Helgrind client requests around a mutex, in one place. Without the Valgrind headers, and
// in a run outside Valgrind, they do nothing.
#pragma once

#if __has_include(<valgrind/helgrind.h>)
#include <valgrind/helgrind.h>
#define CORE_SYNC_HAS_HELGRIND 1
#else
#define CORE_SYNC_HAS_HELGRIND 0
#endif

namespace core::sync::helgrind {

#if CORE_SYNC_HAS_HELGRIND
inline void lock_before(const void* mutex) noexcept {
  VALGRIND_HG_MUTEX_LOCK_PRE(mutex, 0);
}
inline void lock_after(const void* mutex) noexcept {
  VALGRIND_HG_MUTEX_LOCK_POST(mutex);
}
inline void unlock_before(const void* mutex) noexcept {
  VALGRIND_HG_MUTEX_UNLOCK_PRE(mutex);
}
inline void unlock_after(const void* mutex) noexcept {
  VALGRIND_HG_MUTEX_UNLOCK_POST(mutex);
}
#else
inline void lock_before(const void*) noexcept {}
inline void lock_after(const void*) noexcept {}
inline void unlock_before(const void*) noexcept {}
inline void unlock_after(const void*) noexcept {}
#endif

}  // namespace core::sync::helgrind
