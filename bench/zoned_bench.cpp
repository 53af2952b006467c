// Zoned values in America/New_York: "+1 day" keeping the wall clock, against Abseil's At, a
// civil day added and FromCivil (when the machine has Abseil); and a value written and read in
// RFC 9557, against the RFC 3339 writer and full reader with the zone's name beside them.
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "bench/kernel.hpp"
#include "core/time/zoned/zoned.hpp"

#ifdef CORE_TIME_BENCH_ABSL
#include <absl/time/civil_time.h>
#include <absl/time/time.h>
#endif

namespace bench {
namespace {

using core::time::Time;
namespace zoned = core::zoned;

constexpr std::string_view ZONE = "America/New_York";
constexpr std::size_t INPUT_COUNT = 1 << 16;

const core::tz::Zone* ours_zone() {
  static const core::tz::Zone* const zone = core::tz::load(ZONE).zone;
  return zone;
}

#ifdef CORE_TIME_BENCH_ABSL
const absl::TimeZone& absl_zone() {
  static const absl::TimeZone zone = [] {
    absl::TimeZone z;
    if (!absl::LoadTimeZone(std::string(ZONE), &z)) disagree("Abseil cannot load the zone");
    return z;
  }();
  return zone;
}
#endif

// Random instants of 1900..2100 with their nanoseconds, and the zone's offset at each.
struct Instant {
  Time time;
  int32_t utc_offset;  // seconds
};

const std::vector<Instant>& instants() {
  static const std::vector<Instant> all = [] {
    std::mt19937_64 random{9557};
    std::uniform_int_distribution<int64_t> nanos(-2208988800'000000000, 4102444799'000000000);
    std::vector<Instant> list;
    for (std::size_t i = 0; i < INPUT_COUNT; ++i) {
      const Time t{nanos(random)};
      list.push_back({t, core::tz::offset_at(ours_zone(), t).utc_offset});
    }
    return list;
  }();
  return all;
}

// ---------------------------------------------------------------------------------------------
// "+1 day"
// ---------------------------------------------------------------------------------------------

int64_t ours_add_day(const Instant& input) {
  return zoned::add({input.time, ours_zone()}, {.days = 1}).zoned.instant._nsec;
}

#ifdef CORE_TIME_BENCH_ABSL
// FromCivil answers a gap with the transition, so the compatible choice is taken from what it
// takes it from, At(civil): `pre` reads a gap with the offset before it and is a fold's earlier
// instant.
int64_t absl_add_day(const Instant& input) {
  const absl::Time t = absl::FromUnixNanos(input.time._nsec);
  const absl::TimeZone::CivilInfo at = absl_zone().At(t);
  const absl::CivilSecond next(at.cs.year(), at.cs.month(), at.cs.day() + 1, at.cs.hour(),
                               at.cs.minute(), at.cs.second());
  return absl::ToUnixNanos(absl_zone().At(next).pre + at.subsecond);
}
#endif

bool agree_add_day() {
  for (const Instant& input : instants()) {
    const int64_t ours = ours_add_day(input);
    if (ours == 0) return disagree("add_day: ours");
#ifdef CORE_TIME_BENCH_ABSL
    if (ours != absl_add_day(input)) return disagree("add_day, Abseil");
#endif
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// RFC 9557 written and read
// ---------------------------------------------------------------------------------------------

thread_local char text_buffer[zoned::MAX_RFC9557_TEXT];

int64_t ours_rfc9557(const Instant& input) {
  const zoned::Write_Result written = zoned::write_rfc9557(text_buffer, {input.time, ours_zone()});
  const zoned::Rfc9557_Fields fields =
      zoned::read_rfc9557({text_buffer, static_cast<std::size_t>(written.length)});
  const core::tz::Zone* zone = fields.zone_name == ZONE ? ours_zone() : nullptr;
  if (zone == nullptr) return 0;
  return zoned::to_zoned(zone, fields).zoned.instant._nsec;
}

// The stamp at the offset given, the bracketed name copied after it; read back in full, and the
// name found between the brackets.
int64_t rfc3339_and_name(const Instant& input) {
  int64_t length = core::time::time_to_rfc3339(text_buffer, input.time, input.utc_offset / 60,
                                               core::time::RFC3339_SHORTEST);
  text_buffer[length++] = '[';
  std::memcpy(text_buffer + length, ZONE.data(), ZONE.size());
  length += static_cast<int64_t>(ZONE.size());
  text_buffer[length++] = ']';
  const std::string_view text{text_buffer, static_cast<std::size_t>(length)};
  const core::time::Rfc3339_Parsed parsed = core::time::parse_rfc3339(text);
  const std::string_view rest = text.substr(static_cast<std::size_t>(parsed.consumed));
  if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']') return 0;
  if (rest.substr(1, rest.size() - 2) != ZONE) return 0;
  return parsed.time._nsec;
}

bool agree_rfc9557() {
  for (const Instant& input : instants()) {
    const int64_t ours = ours_rfc9557(input);
    if (ours != input.time._nsec) return disagree("rfc9557: ours");
    if (ours != rfc3339_and_name(input)) return disagree("rfc9557, RFC 3339 and the name");
  }
  return true;
}

constexpr Kernel kernels[] = {
    kernel<instants, ours_add_day, agree_add_day>("zoned_add_day/new_york/ours"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<instants, absl_add_day, agree_add_day>("zoned_add_day/new_york/absl"),
#endif
    kernel<instants, ours_rfc9557, agree_rfc9557>("rfc9557_round_trip/new_york/ours"),
    kernel<instants, rfc3339_and_name, agree_rfc9557>("rfc9557_round_trip/new_york/rfc3339"),
};

}  // namespace

std::span<const Kernel> zoned_kernels() {
  return kernels;
}

}  // namespace bench
