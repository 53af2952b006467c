/*
 * Prints a fixed notice and reports success without running any checks.
 */
#include <cstdio>

int main() {
  std::puts("test_core_time: the driver is not built yet.");
  return 0;
}
