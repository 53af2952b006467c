// The two clocks of the system, read through clock_gettime (served without a system call on
// Linux).
#include <time.h>

#include "core/time/time.hpp"

namespace core::time {
namespace {

int64_t clock_nanos(clockid_t clock) noexcept {
  timespec now{};
  // Fails only for an unknown clock, which these are not.
  clock_gettime(clock, &now);
  return detail::saturate(__int128{now.tv_sec} * detail::NANOS_PER_SECOND + now.tv_nsec);
}

}  // namespace

Time now() noexcept {
  return {clock_nanos(CLOCK_REALTIME)};
}

Tick tick_now() noexcept {
  return {clock_nanos(CLOCK_MONOTONIC)};
}

Duration tick_since(Tick start) noexcept {
  return tick_diff(start, tick_now());
}

}  // namespace core::time
