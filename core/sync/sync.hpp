// core::sync — a futex mutex.
//
// A Mutex is one 32-bit word: 0 unlocked, 1 locked, 2 locked with possible waiters. Taking an
// uncontended lock is one atomic exchange and so is releasing it; a contended one spins briefly,
// then sleeps in the kernel with the private futex wait. It is not recursive. A zero-filled
// Mutex is unlocked.
//
//   core::sync::Mutex mutex;
//   {
//     auto guard = core::sync::mutex_guard(mutex);
//     ... one thread at a time ...
//   }
//
// Each lock and unlock also tells the Helgrind thread checker what happened; in a native run
// that costs nothing.
#pragma once

#include <atomic>
#include <cstdint>

namespace core::sync {

struct Mutex {
  std::atomic<uint32_t> state{0};
};
static_assert(sizeof(Mutex) == 4);

// Takes the lock, waiting for as long as another thread holds it.
void mutex_lock(Mutex& mutex) noexcept;

// Releases the lock and wakes one waiter, if any. Unlocking an unlocked mutex stops the process
// at once with an illegal-instruction trap, without a report.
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

}  // namespace core::sync
