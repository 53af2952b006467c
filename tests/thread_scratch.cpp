// A worker thread formats into its scratch arena and ends without a clean-up call of its own.
// LeakSanitizer and valgrind, which run this program, report the arena's blocks unless the
// thread's end gave them back.
#include <cstdint>
#include <thread>

#include "core/fmt/fmt.hpp"

int main() {
  std::thread([] {
    int64_t length = 0;
    for (int64_t i = 0; i < 1000; ++i) {
      length += static_cast<int64_t>(
          core::fmt::tprintf("request %v at %v", i, core::time::Time{i}).size());
    }
    core::fmt::printf("worker formatted %v bytes\n", length);
  }).join();
  return 0;
}
