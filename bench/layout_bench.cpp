// Patterns written and read: "%Y-%m-%d %H:%M:%S %z" compiled and given at run time, by the pattern
// writers and readers against gmtime_r + strftime, strptime + timegm and Abseil's FormatTime and
// ParseTime; and the compiled "%Y-%m-%dT%H:%M:%S.%N%:z" beside the RFC 3339 writer that writes
// the same text.
#include <time.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/inputs.hpp"
#include "bench/kernel.hpp"
#include "core/time/layout/layout.hpp"

#ifdef CORE_TIME_BENCH_ABSL
#include <absl/time/time.h>
#endif

namespace bench {
namespace {

using core::time::Time;

constexpr std::string_view PATTERN = "%Y-%m-%d %H:%M:%S %z";

// An instant with an offset in whole minutes, never zero, so that "%:z" and RFC 3339's "+hh:mm"
// agree (RFC 3339 writes a zero offset "Z").
struct Zoned {
  Time time;
  int32_t utc_offset;  // seconds
};

const std::vector<Zoned>& zoned() {
  static const std::vector<Zoned> all = [] {
    std::vector<Zoned> list;
    int32_t minutes = -1439;
    for (const Time t : instants()) {
      list.push_back({t, minutes * 60});
      minutes += 7;
      if (minutes > 1439) minutes -= 2879;
      if (minutes == 0) minutes = 1;
    }
    return list;
  }();
  return all;
}

thread_local char text_buffer[64];

std::string_view run_time_write(const Zoned& z) {
  const auto written = core::layout::write_pattern(text_buffer, PATTERN, z.time, z.utc_offset);
  return {text_buffer, static_cast<std::size_t>(written.length)};
}

std::string_view compiled_write(const Zoned& z) {
  const auto written =
      core::layout::write_pattern<"%Y-%m-%d %H:%M:%S %z">(text_buffer, z.time, z.utc_offset);
  return {text_buffer, static_cast<std::size_t>(written.length)};
}

// What a C user writes: the local reading by gmtime_r of the shifted seconds, then strftime.
std::string_view strftime_write(const Zoned& z) {
  const time_t local = core::time::time_to_time_t(z.time) + z.utc_offset;
  tm fields{};
  gmtime_r(&local, &fields);
  fields.tm_gmtoff = z.utc_offset;
  const std::size_t length = strftime(text_buffer, sizeof text_buffer, PATTERN.data(), &fields);
  return {text_buffer, length};
}

#ifdef CORE_TIME_BENCH_ABSL
thread_local std::string absl_text;

std::string_view absl_write(const Zoned& z) {
  absl_text = absl::FormatTime(std::string{PATTERN}, absl::FromUnixNanos(z.time._nsec),
                               absl::FixedTimeZone(z.utc_offset));
  return absl_text;
}
#endif

bool agree_write() {
  for (const Zoned& z : zoned()) {
    const std::string ours{run_time_write(z)};
    if (ours.empty() || ours != compiled_write(z)) return disagree(ours.c_str());
    if (ours != strftime_write(z)) return disagree(ours.c_str());
#ifdef CORE_TIME_BENCH_ABSL
    if (ours != absl_write(z)) return disagree(ours.c_str());
#endif
  }
  return true;
}

// The texts the readers read, and the whole seconds they name.
struct Written {
  std::string text;
  int64_t seconds;
};

const std::vector<Written>& written_texts() {
  static const std::vector<Written> all = [] {
    std::vector<Written> list;
    for (const Zoned& z : zoned()) {
      list.push_back({std::string{run_time_write(z)}, core::time::time_to_time_t(z.time)});
    }
    return list;
  }();
  return all;
}

int64_t run_time_read(const Written& w) {
  return core::time::time_to_time_t(core::layout::read_pattern(w.text, PATTERN).time);
}

int64_t compiled_read(const Written& w) {
  return core::time::time_to_time_t(
      core::layout::read_pattern<"%Y-%m-%d %H:%M:%S %z">(w.text).time);
}

int64_t strptime_read(const Written& w) {
  tm fields{};
  if (strptime(w.text.c_str(), PATTERN.data(), &fields) == nullptr) return 0;
  const long utc_offset = fields.tm_gmtoff;
  return timegm(&fields) - utc_offset;
}

#ifdef CORE_TIME_BENCH_ABSL
int64_t absl_read(const Written& w) {
  absl::Time t;
  std::string error;
  if (!absl::ParseTime(std::string{PATTERN}, w.text, &t, &error)) return 0;
  return absl::ToUnixSeconds(t);
}
#endif

bool agree_read() {
  for (const Written& w : written_texts()) {
    if (run_time_read(w) != w.seconds || compiled_read(w) != w.seconds) {
      return disagree(w.text.c_str());
    }
    if (strptime_read(w) != w.seconds) return disagree(w.text.c_str());
#ifdef CORE_TIME_BENCH_ABSL
    if (absl_read(w) != w.seconds) return disagree(w.text.c_str());
#endif
  }
  return true;
}

// The compiled pattern that writes what the RFC 3339 writer writes with nine digits.
std::string_view compiled_rfc3339(const Zoned& z) {
  const auto written =
      core::layout::write_pattern<"%Y-%m-%dT%H:%M:%S.%N%:z">(text_buffer, z.time, z.utc_offset);
  return {text_buffer, static_cast<std::size_t>(written.length)};
}

std::string_view rfc3339_writer(const Zoned& z) {
  const int64_t length = core::time::time_to_rfc3339(text_buffer, z.time, z.utc_offset / 60, 9);
  return {text_buffer, static_cast<std::size_t>(length)};
}

bool agree_rfc3339() {
  for (const Zoned& z : zoned()) {
    const std::string ours{compiled_rfc3339(z)};
    if (ours.empty() || ours != rfc3339_writer(z)) return disagree(ours.c_str());
  }
  return true;
}

constexpr Kernel kernels[] = {
    // A pattern known while compiling, and the same pattern given at run time.
    kernel<zoned, compiled_write, agree_write>("pattern_write/ymd_hms_z/ours"),
    kernel<zoned, strftime_write, agree_write>("pattern_write/ymd_hms_z/gmtime_strftime"),
    kernel<zoned, run_time_write, agree_write>("pattern_write_run_time/ymd_hms_z/ours"),
    kernel<zoned, strftime_write, agree_write>("pattern_write_run_time/ymd_hms_z/gmtime_strftime"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<zoned, absl_write, agree_write>("pattern_write/ymd_hms_z/absl"),
    kernel<zoned, absl_write, agree_write>("pattern_write_run_time/ymd_hms_z/absl"),
#endif
    kernel<written_texts, compiled_read, agree_read>("pattern_read/ymd_hms_z/ours"),
    kernel<written_texts, strptime_read, agree_read>("pattern_read/ymd_hms_z/strptime_timegm"),
    kernel<written_texts, run_time_read, agree_read>("pattern_read_run_time/ymd_hms_z/ours"),
    kernel<written_texts, strptime_read, agree_read>(
        "pattern_read_run_time/ymd_hms_z/strptime_timegm"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<written_texts, absl_read, agree_read>("pattern_read/ymd_hms_z/absl"),
    kernel<written_texts, absl_read, agree_read>("pattern_read_run_time/ymd_hms_z/absl"),
#endif
    kernel<zoned, compiled_rfc3339, agree_rfc3339>("compiled_pattern/rfc3339_nine/ours"),
    kernel<zoned, rfc3339_writer, agree_rfc3339>("compiled_pattern/rfc3339_nine/rfc3339_writer"),
};

}  // namespace

std::span<const Kernel> layout_kernels() {
  return kernels;
}

}  // namespace bench
