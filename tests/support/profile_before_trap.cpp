// Linked into every unit-test executable, never into a library. A death test's child ends with
// the trap of an assertion report or a panic, which kills it before the coverage runtime writes
// its profile at exit; what the child ran would be missing from the coverage figures. In a build
// with clang's profile runtime, the first SIGILL or SIGTRAP writes the profile and then stops the
// process by the same signal, as if nothing had caught it. Elsewhere nothing is installed.
#include <csignal>

// The profile runtime's own entry point, weak so that a build without it links.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

namespace {

void write_profile_and_die(int signal_number) {
  __llvm_profile_write_file();
  // SA_RESETHAND has restored the default action and the signal is blocked while this handler
  // runs: the raised one is delivered on return, before the trapping instruction could run again.
  std::raise(signal_number);
}

bool install_for(int signal_number) {
  struct sigaction action {};
  action.sa_handler = write_profile_and_die;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  return sigaction(signal_number, &action, nullptr) == 0;
}

// SIGILL is the trap's signal on x86, SIGTRAP on ARM.
[[maybe_unused]] const bool installed =
    __llvm_profile_write_file != nullptr && install_for(SIGILL) && install_for(SIGTRAP);

}  // namespace
