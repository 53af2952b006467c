// The futex mutex: its contended paths.
#include "core/sync/sync.hpp"

#include "core/sync/helgrind.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/runtime/runtime.hpp"

namespace core::sync {

// Asked once: each request is a few instructions and stores even in a native run.
const bool helgrind::under_valgrind = helgrind::ask_whether_under_valgrind();

namespace {

using detail::CONTENDED;
using detail::LOCKED;
using detail::UNLOCKED;

constexpr int SPIN_ATTEMPTS = 100;
constexpr int MAXIMUM_PAUSES = 32;

// Tells the processor that this is a spin-wait loop, where it has an instruction for that: it
// saves power and lets a sibling hardware thread run.
void pause_processor_once() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

void pause_processor(int times) noexcept {
  for (int i = 0; i < times; ++i) pause_processor_once();
}

// Sleeps while the word holds `expected`; waking early, for any reason, is fine.
void futex_wait(std::atomic<uint32_t>& word, uint32_t expected) noexcept {
  const long result =
      ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
  if (result == 0 || errno == EINTR || errno == EAGAIN) return;
  base::runtime::panic("futex_wait failure");
}

void futex_wake_single(std::atomic<uint32_t>& word) noexcept {
  if (::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0) < 0) {
    base::runtime::panic("futex_wake_single failure");
  }
}

}  // namespace

// Spins a little in the hope that the holder lets go soon, then sleeps. Each attempt sets the
// word back to `seen`, so that a CONTENDED word stays CONTENDED and its sleepers get woken.
void detail::lock_contended(std::atomic<uint32_t>& word, uint32_t seen) noexcept {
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

void detail::lock_observed(Mutex& mutex) noexcept {
  helgrind::lock_before(&mutex);
  lock_quietly(mutex);
  helgrind::lock_after(&mutex);
}

void detail::unlock_observed(Mutex& mutex) noexcept {
  helgrind::unlock_before(&mutex);
  unlock_quietly(mutex);
  helgrind::unlock_after(&mutex);
}

void detail::unlock_contended(std::atomic<uint32_t>& word) noexcept {
  switch (word.exchange(UNLOCKED, std::memory_order_release)) {
    case LOCKED:
      break;
    case CONTENDED:
      futex_wake_single(word);
      break;
    default:
      base::runtime::panic("unlock of an unlocked mutex");
  }
}

}  // namespace core::sync
