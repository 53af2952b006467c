// The process entry of a program built on the runtime. It lives in the target
// base_runtime_entry, which only programs link, so that test executables keep GoogleTest's main.
#include "base/runtime/runtime.hpp"

// The program's own main, defined by the program that links this entry.
namespace test_core_time {
void main();
}

namespace base::runtime {

std::span<char*> args;

void startup_runtime() noexcept {}

}  // namespace base::runtime

int main(int argc, char* argv[]) {
  namespace runtime = base::runtime;
  // The C library promises argc >= 0.
  runtime::args = {argv, static_cast<size_t>(argc)};
  runtime::Context context = runtime::default_context();
  runtime::Context_Scope scope{context};
  runtime::startup_runtime();
  test_core_time::main();
  runtime::cleanup_runtime();
  return 0;
}
