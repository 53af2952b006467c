// core::sync — a futex mutex.
//
// A Mutex is one 32-bit word: 0 unlocked, 1 locked, 2 locked with possible waiters. Taking an
// uncontended lock is one atomic compare-and-exchange (a plain store while the process has one
// thread) and so is releasing it; a contended lock spins briefly, then sleeps in the kernel with
// the private futex wait. It is not recursive. A
// zero-filled Mutex is unlocked.
//
//   core::sync::Mutex mutex;
//   {
//     auto guard = core::sync::mutex_guard(mutex);
//     ... one thread at a time ...
//   }
//
// Each lock and unlock also tells the Helgrind thread checker what happened; in a native run
// that costs one test of a flag.
//
// Failures: misuse and a futex call that leaves the lock's state unknown are not results; they
// stop the process through base::runtime::panic, at once (unlocking an unlocked mutex, "unlock
// of an unlocked mutex"; a failed wait or wake, "futex_wait failure" or
// "futex_wake_single failure").
#pragma once

// Every public header leads here before any C++20: an older standard meets one error naming
// the one it needs, and the missing file stops the compiler before a wall of others.
#if __cplusplus < 202002L
#error "core_time needs C++20: compile with -std=c++20 or later"
#include <core_time_needs_cpp20>
#endif

#include <atomic>
#include <cstdint>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

namespace core::sync {

namespace helgrind {
// True when the process runs under Valgrind and the library was built with its client requests;
// set once, at start-up. A mutex used before that is not shown to Helgrind.
extern const bool under_valgrind;
}  // namespace helgrind

struct Mutex {
  std::atomic<uint32_t> state{0};
};
static_assert(sizeof(Mutex) == 4);

// Takes the lock, waiting for as long as another thread holds it.
void mutex_lock(Mutex& mutex) noexcept;

// Releases the lock and wakes one waiter, if any. Unlocking an unlocked mutex is a panic.
void mutex_unlock(Mutex& mutex) noexcept;

// Holds a mutex from its construction to the end of its scope.
class [[nodiscard]] Mutex_Guard {
 public:
  explicit Mutex_Guard(Mutex& mutex) noexcept : mutex_(mutex) { mutex_lock(mutex_); }
  ~Mutex_Guard() { mutex_unlock(mutex_); }
  Mutex_Guard(const Mutex_Guard&) = delete;
  Mutex_Guard& operator=(const Mutex_Guard&) = delete;

 private:
  Mutex& mutex_;
};

// Locks `mutex` and leaves the unlocking to the end of the calling scope.
[[nodiscard]] inline Mutex_Guard mutex_guard(Mutex& mutex) noexcept {
  return Mutex_Guard{mutex};
}

// ---------------------------------------------------------------------------------------------
// Inline implementation
// ---------------------------------------------------------------------------------------------

namespace detail {
inline constexpr uint32_t UNLOCKED = 0;
inline constexpr uint32_t LOCKED = 1;
inline constexpr uint32_t CONTENDED = 2;  // locked, and a thread may be sleeping on the word

// The out-of-line rest of a lock whose first attempt found the word at `seen`, and of an unlock
// that did not find the word at LOCKED.
void lock_contended(std::atomic<uint32_t>& word, uint32_t seen) noexcept;
void unlock_contended(std::atomic<uint32_t>& word) noexcept;

// True while the process has one thread. The C library clears it before a second thread starts;
// whether it ever sets it again is the C library's business.
inline bool only_one_thread() noexcept {
#if __has_include(<sys/single_threaded.h>)
  return __libc_single_threaded != 0;
#else
  return false;
#endif
}

// Takes an unlocked word with one compare-and-exchange, or with a plain store while the process
// has one thread, as the C library's own mutex does: an atomic read-modify-write costs more
// than the rest of a tracked allocation. A word found held is left as it is (an exchange would
// turn CONTENDED into LOCKED until the spin put it back) for the slow path.
inline bool try_lock_uncontended(std::atomic<uint32_t>& word, uint32_t* seen) noexcept {
  if (only_one_thread()) {
    *seen = word.load(std::memory_order_relaxed);
    if (*seen != UNLOCKED) return false;
    word.store(LOCKED, std::memory_order_relaxed);
    return true;
  }
  *seen = UNLOCKED;
  return word.compare_exchange_strong(*seen, LOCKED, std::memory_order_acquire,
                                      std::memory_order_relaxed);
}

// Releases a LOCKED word likewise; any other word is for the slow path.
inline bool try_unlock_uncontended(std::atomic<uint32_t>& word) noexcept {
  if (only_one_thread()) {
    if (word.load(std::memory_order_relaxed) != LOCKED) return false;
    word.store(UNLOCKED, std::memory_order_relaxed);
    return true;
  }
  uint32_t expected = LOCKED;
  return word.compare_exchange_strong(expected, UNLOCKED, std::memory_order_release,
                                      std::memory_order_relaxed);
}

// Takes or releases the lock without telling Helgrind.
inline void lock_quietly(Mutex& mutex) noexcept {
  uint32_t seen;
  if (!try_lock_uncontended(mutex.state, &seen)) [[unlikely]] {
    lock_contended(mutex.state, seen);
  }
}

inline void unlock_quietly(Mutex& mutex) noexcept {
  if (!try_unlock_uncontended(mutex.state)) [[unlikely]] {
    unlock_contended(mutex.state);
  }
}

// The same between the Helgrind client requests. Out of line: each request fills a block of six
// words on the stack, which would weigh on the frame of every caller.
void lock_observed(Mutex& mutex) noexcept;
void unlock_observed(Mutex& mutex) noexcept;

}  // namespace detail

inline void mutex_lock(Mutex& mutex) noexcept {
  if (helgrind::under_valgrind) [[unlikely]] {
    detail::lock_observed(mutex);
  } else {
    detail::lock_quietly(mutex);
  }
}

inline void mutex_unlock(Mutex& mutex) noexcept {
  if (helgrind::under_valgrind) [[unlikely]] {
    detail::unlock_observed(mutex);
  } else {
    detail::unlock_quietly(mutex);
  }
}

}  // namespace core::sync
