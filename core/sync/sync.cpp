// The futex mutex.
#include "core/sync/sync.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/sync/helgrind.hpp"

namespace core::sync {

namespace {

constexpr uint32_t UNLOCKED = 0;
constexpr uint32_t LOCKED = 1;
constexpr uint32_t CONTENDED = 2;  // locked, and a thread may be sleeping on the word

constexpr int SPIN_ATTEMPTS = 100;
constexpr int MAXIMUM_PAUSES = 32;

void pause_processor(int times) noexcept {
  for (int i = 0; i < times; ++i) __builtin_ia32_pause();
}

// Stops the process on a futex failure that leaves the lock's state unknown.
[[noreturn]] void fail(std::string_view report) noexcept {
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, report.data(), report.size());
  __builtin_trap();
}

// Sleeps while the word holds `expected`; waking early, for any reason, is fine.
void futex_wait(std::atomic<uint32_t>& word, uint32_t expected) noexcept {
  const long result =
      ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
  if (result == 0 || errno == EINTR || errno == EAGAIN) return;
  fail("futex_wait failure\n");
}

void futex_wake_single(std::atomic<uint32_t>& word) noexcept {
  if (::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0) < 0) {
    fail("futex_wake_single failure\n");
  }
}

// The lock was held on the first try: spin a little in the hope it is released soon, then
// sleep. `seen` is what the first exchange found, so a CONTENDED word stays CONTENDED.
void lock_slow(std::atomic<uint32_t>& word, uint32_t seen) noexcept {
  for (int attempt = 1; attempt <= SPIN_ATTEMPTS; ++attempt) {
    uint32_t expected = UNLOCKED;
    if (word.compare_exchange_strong(expected, seen, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return;
    }
    if (expected == CONTENDED) break;  // others are already asleep: join them
    pause_processor(std::min(attempt, MAXIMUM_PAUSES));
  }
  while (word.exchange(CONTENDED, std::memory_order_acquire) != UNLOCKED) {
    if (word.load(std::memory_order_relaxed) == CONTENDED) futex_wait(word, CONTENDED);
    pause_processor(1);
  }
}

}  // namespace

void mutex_lock(Mutex& mutex) noexcept {
  helgrind::lock_before(&mutex);
  const uint32_t seen = mutex.state.exchange(LOCKED, std::memory_order_acquire);
  if (seen != UNLOCKED) [[unlikely]] {
    lock_slow(mutex.state, seen);
  }
  helgrind::lock_after(&mutex);
}

void mutex_unlock(Mutex& mutex) noexcept {
  helgrind::unlock_before(&mutex);
  switch (mutex.state.exchange(UNLOCKED, std::memory_order_release)) {
    case LOCKED:
      break;
    case CONTENDED:
      futex_wake_single(mutex.state);
      break;
    default:  // unlocking an unlocked mutex
      __builtin_trap();
  }
  helgrind::unlock_after(&mutex);
}

}  // namespace core::sync
