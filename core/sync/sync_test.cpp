#include "core/sync/sync.hpp"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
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

// The public lock and unlock, and the road they take under Valgrind, where Helgrind's requests
// (nothing outside Valgrind) surround the same steps.
struct Lock_Path {
  const char* name;
  void (*lock)(Mutex&) noexcept;
  void (*unlock)(Mutex&) noexcept;
};
const Lock_Path LOCK_PATHS[] = {
    {"public", mutex_lock, mutex_unlock},
    {"observed", detail::lock_observed, detail::unlock_observed},
};

class MutexPathTest : public ::testing::TestWithParam<Lock_Path> {
 protected:
  void lock(Mutex& mutex) const { GetParam().lock(mutex); }
  void unlock(Mutex& mutex) const { GetParam().unlock(mutex); }
};

// Plain increments under the lock come out exact only if the lock excludes; enough threads and
// long enough holds to reach the sleeping path.
TEST_P(MutexPathTest, SerialisesThreads) {
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 20000;
  Mutex mutex;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < ROUNDS; ++i) {
        lock(mutex);
        const int64_t seen = counter;
        if (i % 1000 == 0) std::this_thread::yield();  // hold it while others queue up
        counter = seen + 1;
        unlock(mutex);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, THREADS * ROUNDS);
  EXPECT_EQ(mutex.state.load(), 0u);
}

TEST_P(MutexPathTest, WakesASleepingWaiter) {
  Mutex mutex;
  lock(mutex);
  EXPECT_EQ(mutex.state.load(), 1u);
  bool taken = false;
  std::thread waiter([&] {
    lock(mutex);
    taken = true;
    unlock(mutex);
  });
  // The waiter marks the word as contended once its spinning gives up.
  while (mutex.state.load() != 2u) std::this_thread::yield();
  unlock(mutex);
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(mutex.state.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, MutexPathTest, ::testing::ValuesIn(LOCK_PATHS),
                         [](const auto& info) { return std::string(info.param.name); });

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

// ---------------------------------------------------------------------------------------------
// Futex failures
// ---------------------------------------------------------------------------------------------

#if defined(__x86_64__)
constexpr uint32_t THIS_ARCHITECTURE = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t THIS_ARCHITECTURE = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t THIS_ARCHITECTURE = 0;  // unknown: the failures are not caused
#endif

// From now on, every futex call of the calling thread fails with ENOSYS: a seccomp filter, which
// the thread cannot take back. False when the kernel does not allow one.
bool make_futex_calls_fail() {
  if (THIS_ARCHITECTURE == 0) return false;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_ARCHITECTURE, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{sizeof program / sizeof program[0], program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Whether make_futex_calls_fail works here, tried in a child process that it cannot harm.
bool futex_failures_can_be_caused() {
  const pid_t child = fork();
  if (child == 0) {
    uint32_t word = 0;
    const bool fails = make_futex_calls_fail() &&
                       syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0) < 0 &&
                       errno == ENOSYS;
    _exit(fails ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class MutexFutexFailureDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (base::runtime::testing::UNDER_THREAD_SANITIZER) {
      GTEST_SKIP() << "a death test under ThreadSanitizer";
    }
    if (!futex_failures_can_be_caused()) GTEST_SKIP() << "no seccomp filter allowed here";
  }
};

// The one thread locks twice: the second lock gives up spinning, marks the word contended and
// asks the kernel to sleep.
TEST_F(MutexFutexFailureDeathTest, AFailedWaitPanics) {
  EXPECT_EXIT(
      {
        Mutex mutex;
        mutex_lock(mutex);
        if (!make_futex_calls_fail()) std::_Exit(2);
        mutex_lock(mutex);
      },
      ::testing::KilledBySignal(SIGILL),
      "sync\\.cpp\\([0-9]+:[0-9]+\\) panic: futex_wait failure\n$");
}

// A word marked contended, as a waiter that went to sleep leaves it, makes the unlock wake one.
TEST_F(MutexFutexFailureDeathTest, AFailedWakePanics) {
  EXPECT_EXIT(
      {
        Mutex mutex;
        mutex_lock(mutex);
        mutex.state.store(detail::CONTENDED);
        if (!make_futex_calls_fail()) std::_Exit(2);
        mutex_unlock(mutex);
      },
      ::testing::KilledBySignal(SIGILL),
      "sync\\.cpp\\([0-9]+:[0-9]+\\) panic: futex_wake_single failure\n$");
}

}  // namespace
}  // namespace core::sync
