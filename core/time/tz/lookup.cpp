// Look-ups in a loaded zone: binary searches over its transitions, no allocation.
#include <algorithm>

#include "core/time/tz/zone.hpp"

namespace core::tz {
namespace {

using detail::BUCKET_SHIFT;

constexpr int64_t NANOS_PER_SECOND = 1000000000;

// A null zone is the caller's fault, reported before anything reads it. The report is out of
// line, so that the look-ups pay one test for it.
[[gnu::cold, gnu::noinline]] void report_null_zone() noexcept {
  base::runtime::runtime_assert(false, "core::tz: a look-up in a null zone");
}

[[gnu::always_inline]] inline const Zone& checked(const Zone* zone) noexcept {
  if (zone == nullptr) [[unlikely]]
    report_null_zone();  // never returns: nothing runs past a failed assertion
  // cppcheck-suppress nullPointerRedundantCheck
  return *zone;
}

uint16_t type_before(const Zone& zone, std::size_t i) noexcept {
  return i == 0 ? 0 : zone.transition_types[i - 1];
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

// The number of transitions at or before `second`: count_at_most over the one bucket that can
// hold the answer.
[[gnu::always_inline]] inline std::size_t transitions_through(const Zone& zone,
                                                              int64_t second) noexcept {
  const auto times = zone.transition_times;
  const auto buckets = zone.buckets;
  std::size_t lo = 0, hi = times.size();
  if (!buckets.empty()) {
    if (second < zone.bucket_origin) {
      hi = buckets.front();
    } else {
      const auto b = static_cast<uint64_t>(second - zone.bucket_origin) >> BUCKET_SHIFT;
      if (b >= buckets.size()) {
        lo = buckets.back();
      } else {
        lo = buckets[b];
        if (b + 1 < buckets.size()) hi = buckets[b + 1];
      }
    }
  }
  return lo + count_at_most({times.data() + lo, hi - lo}, second);
}

[[gnu::always_inline]] inline const Zone_Type& type_at(const Zone& zone, int64_t second) noexcept {
  return zone.types[type_before(zone, transitions_through(zone, second))];
}

// The offset in effect before transition `i`, that is, after transition i - 1.
int32_t offset_before(const Zone& zone, std::size_t i) noexcept {
  return zone.types[type_before(zone, i)].utc_offset;
}

// The candidates of a local second, in seconds since 1970.
struct Candidates {
  Local_Kind kind;
  int64_t earlier, later, transition;
};

// Only an instant within the zone's extreme offsets of `local` can read it, so the intervals
// between transitions that hold such instants are tried in order from `i`, each under its own
// offset: those whose instant lies inside them read `local`. When none does, the reading jumped
// over `local` at a transition, from below it to above it: the gap. Data whose transitions lie
// closer together than their offsets differ may give three or more readers, of which the
// earliest and the latest are kept.
Candidates candidates_from(const Zone& zone, int64_t local, std::size_t i) noexcept {
  const auto times = zone.transition_times;
  const int64_t last_reader = local - zone.least_offset;
  Candidates found{Local_Kind::Skipped, 0, 0, 0};
  bool read = false, gap = false;
  for (;; ++i) {
    const bool last = i == times.size();
    const int64_t instant = local - offset_before(zone, i);
    if (last || instant < times[i]) {
      if (i == 0 || instant >= times[i - 1]) {
        found.kind = read ? Local_Kind::Repeated : Local_Kind::Unique;
        if (!read) found.earlier = instant, found.transition = last ? 0 : times[i];
        found.later = instant;
        read = true;
      }
    } else if (!read && !gap && local - offset_before(zone, i + 1) < times[i]) {
      found = {Local_Kind::Skipped, local - offset_before(zone, i + 1), instant, times[i]};
      gap = true;
    }
    if (last || times[i] > last_reader) break;
  }
  if (found.kind == Local_Kind::Unique) found.transition = 0;
  return found;
}

// The interval that holds the earliest instant able to read `local` comes first; when it reads
// `local` and no transition lies within reach, it is the only reader: the common case.
[[gnu::always_inline]] inline Candidates candidates(const Zone& zone, int64_t local) noexcept {
  const auto times = zone.transition_times;
  const std::size_t i = transitions_through(zone, local - zone.greatest_offset);
  const int64_t instant = local - offset_before(zone, i);
  if (i == times.size() || (instant < times[i] && times[i] > local - zone.least_offset)) {
    return {Local_Kind::Unique, instant, instant, 0};
  }
  return candidates_from(zone, local, i);
}

// resolve's work, inlined into to_instant as well.
[[gnu::always_inline]] inline Resolution resolve_in(const Zone& zone,
                                                    datetime::Date_Time local) noexcept {
  if (datetime::validate_date(local.date) != datetime::Calendar_Error::None ||
      datetime::validate_time(local.time) != datetime::Calendar_Error::None) {
    return {};
  }
  const auto [second, in_reach] = time::date_time_to_unix_seconds(local);
  if (!in_reach) return {};
  const Candidates c = candidates(zone, second);
  const auto [earlier, earlier_ok] = time::unix_seconds_to_time(c.earlier, local.time.nano);
  if (c.kind == Local_Kind::Unique) {
    if (!earlier_ok) return {};
    return {c.kind, earlier, earlier, {}, true};
  }
  const auto [later, later_ok] = time::unix_seconds_to_time(c.later, local.time.nano);
  const auto [transition, transition_ok] = time::unix_seconds_to_time(c.transition, 0);
  if (!earlier_ok || !later_ok || !transition_ok) return {};
  return {c.kind, earlier, later, transition, true};
}

}  // namespace

Offset_Info offset_at(const Zone* zone, time::Time t) noexcept {
  const Zone_Type& type = type_at(checked(zone), datetime::floor_div(t._nsec, NANOS_PER_SECOND));
  return {type.utc_offset, type.is_dst, type.abbreviation};
}

Local_Time local_time(const Zone* zone, time::Time t) noexcept {
  const auto [second, nano] = datetime::divmod(t._nsec, NANOS_PER_SECOND);
  const Zone_Type& type = type_at(checked(zone), second);
  return {time::unix_seconds_to_date_time(second + type.utc_offset, static_cast<int32_t>(nano)),
          type.utc_offset, type.is_dst, type.abbreviation};
}

Resolution resolve(const Zone* zone, datetime::Date_Time local) noexcept {
  return resolve_in(checked(zone), local);
}

Instant_Result to_instant(const Zone* zone, datetime::Date_Time local,
                          Disambiguation policy) noexcept {
  const Resolution r = resolve_in(checked(zone), local);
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
  const Zone& z = checked(zone);
  // The first whole second at or after each bound: a transition at second s is at s·10^9 ns.
  const auto first_second = [](time::Time t) {
    const auto [second, nano] = datetime::divmod(t._nsec, NANOS_PER_SECOND);
    return nano == 0 ? second : second + 1;
  };
  const auto times = z.transition_times;
  const auto lo = std::lower_bound(times.begin(), times.end(), first_second(from));
  const auto hi = std::lower_bound(lo, times.end(), first_second(until));
  const auto count = static_cast<std::size_t>(hi - lo);
  const auto first = static_cast<std::size_t>(lo - times.begin());
  for (std::size_t i = 0; i < std::min(count, out.size()); ++i) {
    const std::size_t index = first + i;
    const Zone_Type& type = z.types[z.transition_types[index]];
    out[i] = {{times[index] * NANOS_PER_SECOND}, type.utc_offset, type.is_dst, type.abbreviation};
  }
  return static_cast<int64_t>(count);
}

std::string_view name(const Zone* zone) noexcept {
  return checked(zone).name;
}

std::span<const Leap_Second> leap_seconds(const Zone* zone) noexcept {
  return checked(zone).leap_seconds;
}

const Rule* zone_rule(const Zone* zone) noexcept {
  const Zone& z = checked(zone);
  return z.has_rule ? &z.rule : nullptr;
}

}  // namespace core::tz
