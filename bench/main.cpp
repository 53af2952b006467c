// core_time_bench: every hot path against its peers, in one binary and one run.
//
//   core_time_bench [Google Benchmark flags]   times every kernel; status 1 when contenders
//                                              disagree on their inputs
//   core_time_bench --count <name> <steps>     runs one kernel's loop alone, for callgrind
//   core_time_bench --list                     prints the kernels' names
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "bench/kernel.hpp"

namespace {

using bench::Kernel;

template <class Visit>
void for_each_kernel(Visit visit) {
  for (const auto table : {bench::calendar_kernels(), bench::time_kernels(), bench::fmt_kernels(),
                           bench::memory_kernels(), bench::tz_kernels(), bench::time_text_kernels(),
                           bench::layout_formats_kernels(), bench::civil_kernels(),
                           bench::layout_kernels(), bench::zoned_kernels()}) {
    for (const Kernel& kernel : table) visit(kernel);
  }
}

int count(std::string_view name, int64_t steps) {
  int status = 1;
  for_each_kernel([&](const Kernel& kernel) {
    if (kernel.name != name) return;
    kernel.count(steps);
    status = 0;
  });
  if (status != 0)
    std::fprintf(stderr, "core_time_bench: no kernel %.*s\n", static_cast<int>(name.size()),
                 name.data());
  return status;
}

int time_all(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  for_each_kernel(
      [](const Kernel& kernel) { benchmark::RegisterBenchmark(kernel.name, kernel.time); });
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return bench::disagreement_seen ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
    status = count(argv[2], std::atoll(argv[3]));
  } else if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for_each_kernel([](const Kernel& kernel) { std::puts(kernel.name); });
  } else {
    status = time_all(argc, argv);
  }
  base::runtime::cleanup_runtime();
  return status;
}
