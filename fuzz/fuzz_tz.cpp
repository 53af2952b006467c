// Zones from arbitrary bytes, then look-ups in them. The input is a 2-byte little-endian length
// n, n bytes of zone data (TZif, or else a rule string), then probes of 16 bytes each: an
// instant, and the fields of a wall clock reading. No crash, no leak, no read past the data,
// every answer within the bounds a zone can have, and every instant one of the candidates that
// its own wall clock reading resolves to.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "core/time/tz/tz.hpp"

namespace {

namespace tz = core::tz;
using core::time::Time;

constexpr int32_t MIN_OFFSET = -89999;  // -24:59:59
constexpr int32_t MAX_OFFSET = 93599;   // 25:59:59
constexpr std::size_t PROBE_BYTES = 16;

void require(bool condition) {
  if (!condition) std::abort();
}

uint64_t read_u64(const uint8_t* p) {
  uint64_t value = 0;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Within two days of either end of Time, where the instants of a reading may lie beyond it.
bool near_an_end(Time t) {
  constexpr int64_t TWO_DAYS = int64_t{2} * 86400 * 1000000000;
  return t._nsec < INT64_MIN + TWO_DAYS || t._nsec > INT64_MAX - TWO_DAYS;
}

void check_instant(const tz::Zone* zone, Time t) {
  const tz::Offset_Info info = tz::offset_at(zone, t);
  require(info.utc_offset >= MIN_OFFSET && info.utc_offset <= MAX_OFFSET);
  // NUL-terminated in the zone's block, which the sanitizer watches.
  require(info.abbreviation.data()[info.abbreviation.size()] == '\0');
  const tz::Local_Time local = tz::local_time(zone, t);
  require(local.utc_offset == info.utc_offset && local.abbreviation == info.abbreviation);
  require(core::datetime::validate_date(local.date_time.date) ==
          core::datetime::Calendar_Error::None);
  require(core::datetime::validate_time(local.date_time.time) ==
          core::datetime::Calendar_Error::None);
  // `t` is one of the candidates of its own reading, which no gap swallowed: the earliest, the
  // latest, or one between them where three or more instants read alike (data whose
  // transitions lie closer together than their offsets differ).
  const tz::Resolution r = tz::resolve(zone, local.date_time);
  if (!r.ok) {
    require(near_an_end(t));  // the other candidate of a fold may lie beyond Time
    return;
  }
  require(r.kind != tz::Local_Kind::Skipped);
  require(r.earlier._nsec <= t._nsec && t._nsec <= r.later._nsec);
  if (r.kind == tz::Local_Kind::Unique) require(r.earlier == t && r.later == t);
  if (r.kind == tz::Local_Kind::Repeated) require(r.earlier._nsec < r.later._nsec);
}

// A wall clock reading from 8 bytes: years around the range of Time, and fields a little past
// their ranges, so that invalid readings are probed too.
core::datetime::Date_Time reading_of(uint64_t bits) {
  const auto byte = [&](int i) { return static_cast<int>((bits >> (8 * i)) & 0xff); };
  const int64_t year = 1600 + static_cast<int64_t>((bits >> 48) % 720);
  return {{year, static_cast<int8_t>(byte(0) % 14), static_cast<int8_t>(byte(1) % 33)},
          {static_cast<int8_t>(byte(2) % 25), static_cast<int8_t>(byte(3) % 61),
           static_cast<int8_t>(byte(4) % 61), static_cast<int32_t>(byte(5)) * 3921569}};
}

void check_reading(const tz::Zone* zone, core::datetime::Date_Time local) {
  for (const auto policy : {tz::Disambiguation::Compatible, tz::Disambiguation::Earlier,
                            tz::Disambiguation::Later, tz::Disambiguation::Reject}) {
    const tz::Instant_Result result = tz::to_instant(zone, local, policy);
    if (!result.ok) {
      require(result.time == Time{});
    } else {
      check_instant(zone, result.time);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t n = std::min<std::size_t>(size - 2, data[0] | std::size_t{data[1]} << 8);
  const auto zone_bytes = std::as_bytes(std::span(data + 2, n));
  tz::Load_Result loaded = tz::load_from_bytes(zone_bytes, "fuzz");
  if (loaded.error == tz::Load_Error::Malformed) {
    loaded = tz::load_rule({reinterpret_cast<const char*>(data + 2), n});
  }
  if (loaded.zone == nullptr) return 0;
  const tz::Zone_Handle zone{loaded.zone};

  for (std::size_t at = 2 + n; at + PROBE_BYTES <= size; at += PROBE_BYTES) {
    check_instant(zone, Time{static_cast<int64_t>(read_u64(data + at))});
    check_reading(zone, reading_of(read_u64(data + at + 8)));
  }
  tz::Transition some[4];
  const int64_t count = tz::transitions(zone, Time{INT64_MIN}, Time{INT64_MAX}, some);
  require(count >= 0);
  for (int64_t i = 1; i < std::min<int64_t>(count, 4); ++i) {
    require(some[i - 1].at._nsec < some[i].at._nsec);
  }
  return 0;
}
