// Look-ups in a loaded zone: binary searches over its transitions, no allocation.
#include <algorithm>

#include "core/time/tz/tz.hpp"

namespace core::tz {
namespace {

constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t UNIX_EPOCH_ORDINAL = 719163;
// Beyond this many days from 1970 no wall clock reading is an instant of Time.
constexpr int64_t MAX_EPOCH_DAYS = 106753;
// Whole seconds whose instant fits with any nanoseconds from 0 to 10^9.
constexpr int64_t SAFE_SECONDS = INT64_MAX / NANOS_PER_SECOND - 1;

// The type in effect before transition `i`: that of the one before it, or the first type.
uint16_t type_before(const Zone* zone, std::size_t i) noexcept {
  return i == 0 ? 0 : zone->transition_types[i - 1];
}

// The number of values in the ascending `values` that are at most `x`: std::upper_bound with no
// branch on the comparisons, which over random instants mispredict half the time and cost more
// than the search itself.
std::size_t count_at_most(std::span<const int64_t> values, int64_t x) noexcept {
  if (values.empty()) return 0;
  const int64_t* base = values.data();
  std::size_t n = values.size();
  while (n > 1) {
    const std::size_t half = n / 2;
    base += static_cast<std::size_t>(base[half - 1] <= x) * half;
    n -= half;
  }
  return static_cast<std::size_t>(base - values.data()) + (*base <= x ? 1 : 0);
}

// count_at_most over the one bucket of `values` that can hold the answer.
[[gnu::always_inline]] inline std::size_t count_at_most(const Zone* zone,
                                                        std::span<const int64_t> values,
                                                        std::span<const uint32_t> buckets,
                                                        int64_t x) noexcept {
  std::size_t lo = 0, hi = values.size();
  if (!buckets.empty()) {
    if (x < zone->bucket_origin) {
      hi = buckets.front();
    } else {
      const auto b = static_cast<uint64_t>(x - zone->bucket_origin) >> BUCKET_SHIFT;
      if (b >= buckets.size()) {
        lo = buckets.back();
      } else {
        lo = buckets[b];
        if (b + 1 < buckets.size()) hi = buckets[b + 1];
      }
    }
  }
  return lo + count_at_most(values.subspan(lo, hi - lo), x);
}

// The index of the first transition after `second`.
std::size_t transitions_through(const Zone* zone, int64_t second) noexcept {
  return count_at_most(zone, zone->transition_times, zone->time_buckets, second);
}

const Zone_Type& type_at(const Zone* zone, int64_t second) noexcept {
  return zone->types[type_before(zone, transitions_through(zone, second))];
}

int32_t offset_before(const Zone* zone, std::size_t i) noexcept {
  return zone->types[type_before(zone, i)].utc_offset;
}

int32_t offset_after(const Zone* zone, std::size_t i) noexcept {
  return zone->types[zone->transition_types[i]].utc_offset;
}

// The instant of whole seconds and nanoseconds (0 to 10^9) since 1970, when it is one of Time.
bool to_time(int64_t seconds, int64_t nanos, time::Time& t) noexcept {
  if (seconds > -SAFE_SECONDS && seconds < SAFE_SECONDS) {
    t = {seconds * NANOS_PER_SECOND + nanos};
    return true;
  }
  const __int128 total = __int128{seconds} * NANOS_PER_SECOND + nanos;
  if (total < INT64_MIN || total > INT64_MAX) return false;
  t = {static_cast<int64_t>(total)};
  return true;
}

// The candidates of a local second, in seconds since 1970.
struct Candidates {
  Local_Kind kind;
  int64_t earlier, later, transition;
};

// `local_starts` holds each transition's first local second, so the last transition whose start
// is at or before `local` is the one whose offset reads it, unless `local` lies in that
// transition's fold (still before the old offset's end) or in the next one's gap (already past
// the old offset's end, not yet at the new offset's start).
Candidates candidates(const Zone* zone, int64_t local) noexcept {
  const auto starts = zone->local_starts;
  const std::size_t next = count_at_most(zone, starts, zone->local_buckets, local);
  if (next > 0) {
    const std::size_t last = next - 1;
    const int64_t at = zone->transition_times[last];
    const int64_t before = offset_before(zone, last);
    if (local - before < at) {
      return {Local_Kind::Repeated, local - before, local - offset_after(zone, last), at};
    }
  }
  if (next < starts.size()) {
    const int64_t at = zone->transition_times[next];
    const int64_t before = offset_before(zone, next);
    if (local - before >= at) {
      return {Local_Kind::Skipped, local - offset_after(zone, next), local - before, at};
    }
  }
  const int64_t instant = local - offset_before(zone, next);
  return {Local_Kind::Unique, instant, instant, 0};
}

}  // namespace

Offset_Info offset_at(const Zone* zone, time::Time t) noexcept {
  const Zone_Type& type = type_at(zone, datetime::floor_div(t._nsec, NANOS_PER_SECOND));
  return {type.utc_offset, type.is_dst, type.abbreviation};
}

Local_Time local_time(const Zone* zone, time::Time t) noexcept {
  const auto [second, nano] = datetime::divmod(t._nsec, NANOS_PER_SECOND);
  const Zone_Type& type = type_at(zone, second);
  const auto [day, second_of_day] = datetime::divmod(second + type.utc_offset, SECONDS_PER_DAY);
  const auto [hour, minute, sec] = time::detail::clock_of_day(second_of_day);
  const datetime::Time_Of_Day clock{static_cast<int8_t>(hour), static_cast<int8_t>(minute),
                                    static_cast<int8_t>(sec), static_cast<int32_t>(nano)};
  return {{datetime::unsafe_ordinal_to_date(day + UNIX_EPOCH_ORDINAL), clock},
          type.utc_offset,
          type.is_dst,
          type.abbreviation};
}

Resolution resolve(const Zone* zone, datetime::Date_Time local) noexcept {
  if (datetime::validate_date(local.date) != datetime::Calendar_Error::None ||
      datetime::validate_time(local.time) != datetime::Calendar_Error::None) {
    return {};
  }
  const int64_t days = datetime::unsafe_date_to_ordinal(local.date) - UNIX_EPOCH_ORDINAL;
  if (days < -MAX_EPOCH_DAYS || days > MAX_EPOCH_DAYS) return {};
  const int64_t second = days * SECONDS_PER_DAY + int64_t{local.time.hour} * 3600 +
                         int64_t{local.time.minute} * 60 + local.time.second;
  const Candidates c = candidates(zone, second);
  Resolution r{c.kind, {}, {}, {}, true};
  if (!to_time(c.earlier, local.time.nano, r.earlier) ||
      !to_time(c.later, local.time.nano, r.later) ||
      (c.kind != Local_Kind::Unique && !to_time(c.transition, 0, r.transition))) {
    return {};
  }
  return r;
}

Instant_Result to_instant(const Zone* zone, datetime::Date_Time local,
                          Disambiguation policy) noexcept {
  const Resolution r = resolve(zone, local);
  if (!r.ok) return {};
  switch (policy) {
    case Disambiguation::Compatible:
      return {r.kind == Local_Kind::Skipped ? r.later : r.earlier, r.kind, true};
    case Disambiguation::Earlier:
      return {r.earlier, r.kind, true};
    case Disambiguation::Later:
      return {r.later, r.kind, true};
    case Disambiguation::Reject:
      if (r.kind != Local_Kind::Unique) return {{}, r.kind, false};
      return {r.earlier, r.kind, true};
  }
  return {};
}

int64_t transitions(const Zone* zone, time::Time from, time::Time until,
                    std::span<Transition> out) noexcept {
  // The first whole second at or after each bound: a transition at second s is at s·10^9 ns.
  const auto first_second = [](time::Time t) {
    const auto [second, nano] = datetime::divmod(t._nsec, NANOS_PER_SECOND);
    return nano == 0 ? second : second + 1;
  };
  const auto times = zone->transition_times;
  const auto lo = std::lower_bound(times.begin(), times.end(), first_second(from));
  const auto hi = std::lower_bound(lo, times.end(), first_second(until));
  const auto count = static_cast<std::size_t>(hi - lo);
  const auto first = static_cast<std::size_t>(lo - times.begin());
  for (std::size_t i = 0; i < std::min(count, out.size()); ++i) {
    const std::size_t index = first + i;
    const Zone_Type& type = zone->types[zone->transition_types[index]];
    out[i] = {{times[index] * NANOS_PER_SECOND}, type.utc_offset, type.is_dst, type.abbreviation};
  }
  return static_cast<int64_t>(count);
}

}  // namespace core::tz
