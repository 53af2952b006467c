// Zones: instant → wall clock, wall clock → instant and loading, in America/New_York, against
// absl::TimeZone (when the machine has Abseil) and localtime_r / mktime with TZ set.
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/kernel.hpp"
#include "core/time/tz/tz.hpp"

#ifdef CORE_TIME_BENCH_ABSL
#include <absl/time/civil_time.h>
#include <absl/time/time.h>
#endif

namespace bench {
namespace {

using core::time::Time;

constexpr const char* ZONE = "America/New_York";
constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr std::size_t RANDOM_COUNT = 1 << 16;

const core::tz::Zone* ours_zone() {
  static const core::tz::Zone* const zone = core::tz::load(ZONE).zone;
  return zone;
}

#ifdef CORE_TIME_BENCH_ABSL
const absl::TimeZone& absl_zone() {
  static const absl::TimeZone zone = [] {
    absl::TimeZone z;
    if (!absl::LoadTimeZone(ZONE, &z)) disagree("Abseil cannot load the zone");
    return z;
  }();
  return zone;
}
#endif

// The C library reads TZ once it is set and tzset has run; no other benchmark reads it.
void set_tz() {
  static const bool set = [] {
    setenv("TZ", ZONE, 1);
    tzset();
    return true;
  }();
  (void)set;
}

// Random whole-second instants from 1900 to 2100, the years people ask about.
const std::vector<Time>& instants_1900_2100() {
  static const std::vector<Time> all = [] {
    set_tz();
    std::mt19937_64 random(13);
    std::uniform_int_distribution<int64_t> second(-2208988800, 4102444799);
    std::vector<Time> list(RANDOM_COUNT);
    for (Time& t : list) t = {second(random) * NANOS_PER_SECOND};
    return list;
  }();
  return all;
}

// ---------------------------------------------------------------------------------------------
// Instant → wall clock
// ---------------------------------------------------------------------------------------------

struct Wall_Reading {
  int64_t year, month, day, hour, minute, second, offset;
  bool is_dst;
  std::string_view abbreviation;
  friend bool operator==(const Wall_Reading&, const Wall_Reading&) = default;
};

core::tz::Local_Time ours_local_time(Time t) {
  return core::tz::local_time(ours_zone(), t);
}

std::tm localtime_r_local_time(Time t) {
  const time_t seconds = t._nsec / NANOS_PER_SECOND;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

Wall_Reading reading_of(const core::tz::Local_Time& l) {
  const core::datetime::Date_Time& dt = l.date_time;
  return {dt.date.year,   dt.date.month, dt.date.day, dt.time.hour,  dt.time.minute,
          dt.time.second, l.utc_offset,  l.is_dst,    l.abbreviation};
}

Wall_Reading reading_of(const std::tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,      tm.tm_hour, tm.tm_min,
          tm.tm_sec,         tm.tm_gmtoff,  tm.tm_isdst > 0, tm.tm_zone};
}

#ifdef CORE_TIME_BENCH_ABSL
absl::TimeZone::CivilInfo absl_local_time(Time t) {
  return absl_zone().At(absl::FromUnixNanos(t._nsec));
}

Wall_Reading reading_of(const absl::TimeZone::CivilInfo& c) {
  return {c.cs.year(),   c.cs.month(), c.cs.day(), c.cs.hour(), c.cs.minute(),
          c.cs.second(), c.offset,     c.is_dst,   c.zone_abbr};
}
#endif

bool agree_local_time() {
  for (const Time t : instants_1900_2100()) {
    const Wall_Reading ours = reading_of(ours_local_time(t));
    if (ours != reading_of(localtime_r_local_time(t))) return disagree("local_time, localtime_r");
#ifdef CORE_TIME_BENCH_ABSL
    if (ours != reading_of(absl_local_time(t))) return disagree("local_time, Abseil");
#endif
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Wall clock → instant
// ---------------------------------------------------------------------------------------------

// One wall clock reading in each contender's own form, made before timing.
struct Wall_Clock {
  core::datetime::Date_Time ours;
  std::tm tm;
#ifdef CORE_TIME_BENCH_ABSL
  absl::CivilSecond absl;
#endif
};

const std::vector<Wall_Clock>& wall_clocks() {
  static const std::vector<Wall_Clock> all = [] {
    std::vector<Wall_Clock> list;
    for (const Time t : instants_1900_2100()) {
      const core::datetime::Date_Time dt = core::tz::local_time(ours_zone(), t).date_time;
      std::tm tm{};
      tm.tm_year = static_cast<int>(dt.date.year - 1900);
      tm.tm_mon = dt.date.month - 1;
      tm.tm_mday = dt.date.day;
      tm.tm_hour = dt.time.hour;
      tm.tm_min = dt.time.minute;
      tm.tm_sec = dt.time.second;
      tm.tm_isdst = -1;
#ifdef CORE_TIME_BENCH_ABSL
      list.push_back({dt, tm,
                      absl::CivilSecond(dt.date.year, dt.date.month, dt.date.day, dt.time.hour,
                                        dt.time.minute, dt.time.second)});
#else
      list.push_back({dt, tm});
#endif
    }
    return list;
  }();
  return all;
}

int64_t ours_to_instant(const Wall_Clock& w) {
  return core::tz::to_instant(ours_zone(), w.ours, core::tz::Disambiguation::Compatible).time._nsec;
}

int64_t mktime_to_instant(const Wall_Clock& w) {
  std::tm tm = w.tm;
  return static_cast<int64_t>(mktime(&tm)) * NANOS_PER_SECOND;
}

#ifdef CORE_TIME_BENCH_ABSL
// FromCivil reads a gap's wall clock with the offset before the gap, and takes a fold's earlier
// instant: the compatible choice.
int64_t absl_to_instant(const Wall_Clock& w) {
  return absl::ToUnixNanos(absl::FromCivil(w.absl, absl_zone()));
}
#endif

bool agree_to_instant() {
  for (const Wall_Clock& w : wall_clocks()) {
    const int64_t ours = ours_to_instant(w);
#ifdef CORE_TIME_BENCH_ABSL
    if (ours != absl_to_instant(w)) return disagree("to_instant, Abseil");
#endif
    // mktime chooses in a fold as it likes; it must agree where the reading is unique.
    const bool unique = core::tz::resolve(ours_zone(), w.ours).kind == core::tz::Local_Kind::Unique;
    if (unique && ours != mktime_to_instant(w)) return disagree("to_instant, mktime");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

// Abseil keeps every zone it loaded by name, so its first load is timed with a name it has not
// seen: the zone's name behind a prefix of "./" and ".//" components that spells a counter. Ours
// loads the same names, and destroys each zone again. Abseil's zones stay in its cache: a run
// costs a few kB for each load timed.
std::string fresh_name() {
  static uint64_t counter = 0;
  std::string name;
  for (uint64_t bits = ++counter; bits != 0; bits >>= 1) name += (bits & 1) != 0 ? ".//" : "./";
  return name + ZONE;
}

const std::vector<int>& load_inputs() {
  static const std::vector<int> one{0};
  return one;
}

bool ours_load(int) {
  const std::string name = fresh_name();
  const core::tz::Zone* zone = core::tz::load(name).zone;
  core::tz::destroy(zone);
  return zone != nullptr;
}

#ifdef CORE_TIME_BENCH_ABSL
bool absl_first_load(int) {
  absl::TimeZone zone;
  return absl::LoadTimeZone(fresh_name(), &zone);
}
#endif

bool agree_load() {
  const core::tz::Zone* zone = core::tz::load(fresh_name()).zone;
  if (zone == nullptr) return disagree("load: ours");
  const int64_t transitions = core::tz::transitions(zone, Time{INT64_MIN}, Time{INT64_MAX}, {});
  core::tz::destroy(zone);
  if (transitions < 200) return disagree("load: too few transitions");
#ifdef CORE_TIME_BENCH_ABSL
  absl::TimeZone absl;
  if (!absl::LoadTimeZone(fresh_name(), &absl)) return disagree("load: Abseil");
#endif
  return true;
}

constexpr Kernel kernels[] = {
    kernel<instants_1900_2100, ours_local_time, agree_local_time>("local_time/1900-2100/ours"),
    kernel<instants_1900_2100, localtime_r_local_time, agree_local_time>(
        "local_time/1900-2100/localtime_r"),
    kernel<wall_clocks, ours_to_instant, agree_to_instant>("to_instant/1900-2100/ours"),
    kernel<wall_clocks, mktime_to_instant, agree_to_instant>("to_instant/1900-2100/mktime"),
    kernel<load_inputs, ours_load, agree_load>("load_zone/New_York/ours"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<instants_1900_2100, absl_local_time, agree_local_time>("local_time/1900-2100/absl"),
    kernel<wall_clocks, absl_to_instant, agree_to_instant>("to_instant/1900-2100/absl"),
    kernel<load_inputs, absl_first_load, agree_load>("load_zone/New_York/absl_first_load"),
#endif
};

}  // namespace

std::span<const Kernel> tz_kernels() {
  return kernels;
}

}  // namespace bench
