// Conversions between Time and the standard library's time types.

#include "core/time/time.hpp"

namespace core::time {

namespace {

// Both are 64-bit nanosecond counts from 1970 on this platform; the conversions rely on it.
static_assert(sizeof(Sys_Time::rep) == sizeof(int64_t) && std::is_signed_v<Sys_Time::rep>);
static_assert(std::is_same_v<Sys_Time::period, std::nano>);
static_assert(sizeof(time_t) == sizeof(int64_t) && std::is_signed_v<time_t>);

}  // namespace

Sys_Time time_to_sys_time(Time t) noexcept {
  return Sys_Time{std::chrono::nanoseconds{t._nsec}};
}

Time sys_time_to_time(Sys_Time t) noexcept {
  return {t.time_since_epoch().count()};
}

std::chrono::nanoseconds duration_to_nanoseconds(Duration d) noexcept {
  return std::chrono::nanoseconds{static_cast<int64_t>(d)};
}

Duration nanoseconds_to_duration(std::chrono::nanoseconds d) noexcept {
  return Duration{d.count()};
}

timespec time_to_timespec(Time t) noexcept {
  // The remainder first: the whole seconds times 10^9 need not fit, as for -2^63.
  const int64_t remainder = t._nsec % detail::NANOS_PER_SECOND;
  const bool borrow = remainder < 0;
  timespec ts{};
  ts.tv_sec = t._nsec / detail::NANOS_PER_SECOND - (borrow ? 1 : 0);
  ts.tv_nsec = remainder + (borrow ? detail::NANOS_PER_SECOND : 0);
  return ts;
}

Time_Result timespec_to_time(const timespec& ts) noexcept {
  if (ts.tv_nsec < 0 || ts.tv_nsec >= detail::NANOS_PER_SECOND) return {};
  return unix_seconds_to_time(ts.tv_sec, ts.tv_nsec);
}

time_t time_to_time_t(Time t) noexcept {
  return time_to_unix_seconds(t);
}

Time_Result time_t_to_time(time_t seconds) noexcept {
  return unix_seconds_to_time(seconds);
}

}  // namespace core::time
