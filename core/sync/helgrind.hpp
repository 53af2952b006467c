// The Helgrind client requests around a mutex, in one place; for sync.cpp only. Whether the
// requests exist is decided when the library is built, by whether that machine has Valgrind's
// headers; the programs that use the library only read the flag `under_valgrind` that
// sync.cpp defines. Without the headers the requests are nothing and the flag stays false.
#pragma once

#include "core/sync/sync.hpp"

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
inline bool ask_whether_under_valgrind() noexcept {
  return false;
}

inline void lock_before(const void*) noexcept {}
inline void lock_after(const void*) noexcept {}
inline void unlock_before(const void*) noexcept {}
inline void unlock_after(const void*) noexcept {}
#endif

}  // namespace core::sync::helgrind
