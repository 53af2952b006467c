// The frame of every benchmark: a hot path, its contenders (ours and the peers), their inputs,
// and the check that they agree before anything is timed.
//
// A contender is a `Step`, one unit of work on one input, given as a template argument so that
// the timed loop inlines it as a caller would. The same loop serves Google Benchmark and the
// instruction counter (`core_time_bench --count <name> <steps>` under callgrind):
//
//   inline constexpr Kernel kernels[] = {
//       kernel<dates_1900_2024, ours_date_to_ordinal>("date_to_ordinal/1900-2024/ours",
//                                                     date_to_ordinal_agree),
//   };
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace bench {

struct Kernel {
  const char* name;  // "<hot path>/<inputs>/<contender>"; run/count group by the first two
  void (*time)(benchmark::State& state);
  void (*count)(int64_t steps);  // the timed loop alone, for instruction counts
  bool (*agree)();               // every contender of the hot path gives the same answers
};

// Set by the first check that fails; main then exits with status 1.
inline bool disagreement_seen = false;

// Reports `what` once per failing check and remembers the failure.
inline bool disagree(const char* what) {
  std::fprintf(stderr, "bench: contenders disagree: %s\n", what);
  disagreement_seen = true;
  return false;
}

// A contender that accumulates memory (tprintf's text on the scratch arena) names a Release
// that returns it; it runs once every RELEASE_PERIOD steps, which keeps the arena in one block.
inline constexpr int64_t RELEASE_PERIOD = 8192;

// One step on input `i`, then the next input, wrapping around.
template <auto Step, auto Release, class Inputs>
inline void step(const Inputs& inputs, std::size_t& i, int64_t& since_release) {
  benchmark::DoNotOptimize(Step(inputs[i]));
  if (++i == inputs.size()) i = 0;
  if constexpr (Release != nullptr) {
    if (++since_release == RELEASE_PERIOD) {
      since_release = 0;
      Release();
    }
  }
}

// The loop alone, out of line, so that callgrind can count it without the making of the inputs.
template <auto Step, auto Release, class Inputs>
[[gnu::noinline]] void loop_steps(const Inputs& inputs, int64_t steps) {
  std::size_t i = 0;
  int64_t since_release = 0;
  for (int64_t s = 0; s < steps; ++s) step<Step, Release>(inputs, i, since_release);
}

template <auto Inputs, auto Step, auto Release>
void run_steps(int64_t steps) {
  loop_steps<Step, Release>(Inputs(), steps);
}

template <auto Inputs, auto Step, auto Release, auto Agree>
void time_steps(benchmark::State& state) {
  static const bool agreed = Agree();
  if (!agreed) {
    state.SkipWithError("contenders disagree");
    return;
  }
  const auto& inputs = Inputs();
  std::size_t i = 0;
  int64_t since_release = 0;
  for (auto _ : state) step<Step, Release>(inputs, i, since_release);
  state.SetItemsProcessed(state.iterations());
}

// Inputs() returns a container indexed by position; Step takes one element.
template <auto Inputs, auto Step, auto Agree, auto Release = nullptr>
constexpr Kernel kernel(const char* name) {
  return {name, time_steps<Inputs, Step, Release, Agree>, run_steps<Inputs, Step, Release>, Agree};
}

// Each file of benchmarks hands over its table.
std::span<const Kernel> calendar_kernels();
std::span<const Kernel> time_kernels();
std::span<const Kernel> fmt_kernels();
std::span<const Kernel> memory_kernels();
std::span<const Kernel> tz_kernels();
std::span<const Kernel> time_text_kernels();
std::span<const Kernel> layout_formats_kernels();
std::span<const Kernel> civil_kernels();
std::span<const Kernel> layout_kernels();
std::span<const Kernel> zoned_kernels();

}  // namespace bench
