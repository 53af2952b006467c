#include "core/sync/sync.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/runtime/allocator_testing.hpp"

namespace core::sync {
namespace {

TEST(Mutex, LocksAndUnlocksUncontended) {
  Mutex mutex;
  mutex_lock(mutex);
  EXPECT_EQ(mutex.state.load(), 1u);
  mutex_unlock(mutex);
  EXPECT_EQ(mutex.state.load(), 0u);
  {
    const auto guard = mutex_guard(mutex);
    EXPECT_EQ(mutex.state.load(), 1u);
  }
  EXPECT_EQ(mutex.state.load(), 0u);
}

// Plain increments under the lock come out exact only if the lock excludes; enough threads and
// long enough holds to reach the sleeping path.
TEST(Mutex, SerialisesThreads) {
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 20000;
  Mutex mutex;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < ROUNDS; ++i) {
        const auto guard = mutex_guard(mutex);
        const int64_t seen = counter;
        if (i % 1000 == 0) std::this_thread::yield();  // hold it while others queue up
        counter = seen + 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, THREADS * ROUNDS);
  EXPECT_EQ(mutex.state.load(), 0u);
}

TEST(Mutex, WakesASleepingWaiter) {
  Mutex mutex;
  mutex_lock(mutex);
  bool taken = false;
  std::thread waiter([&] {
    const auto guard = mutex_guard(mutex);
    taken = true;
  });
  // The waiter marks the word as contended once its spinning gives up.
  while (mutex.state.load() != 2u) std::this_thread::yield();
  mutex_unlock(mutex);
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(mutex.state.load(), 0u);
}

// A child process started afresh has one thread, so the lock is taken with plain stores; the
// waiter that then arrives must still be woken by the unlock.
TEST(MutexDeathTest, ALockTakenWhileSingleThreadedIsHandedOverLater) {
  if (base::runtime::testing::UNDER_THREAD_SANITIZER) {
    GTEST_SKIP() << "a death test under ThreadSanitizer";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!detail::only_one_thread()) std::exit(2);
        Mutex mutex;
        mutex_lock(mutex);
        int64_t shared = 0;
        std::thread waiter([&] {
          const auto guard = mutex_guard(mutex);
          shared += 1;
        });
        while (mutex.state.load() != 2u) std::this_thread::yield();
        shared += 1;
        mutex_unlock(mutex);
        waiter.join();
        std::exit(shared == 2 && mutex.state.load() == 0u ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MutexDeathTest, UnlockingAnUnlockedMutexPanics) {
  if (base::runtime::testing::UNDER_THREAD_SANITIZER) {
    GTEST_SKIP() << "a death test under ThreadSanitizer";
  }
  EXPECT_EXIT(
      {
        Mutex mutex;
        mutex_unlock(mutex);
      },
      ::testing::KilledBySignal(SIGILL),
      "sync\\.cpp\\([0-9]+:[0-9]+\\) panic: unlock of an unlocked mutex\n$");
}

}  // namespace
}  // namespace core::sync
