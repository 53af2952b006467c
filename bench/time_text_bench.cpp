// Instants and durations as text, and week dates: the RFC 3339 writer against
// absl::FormatTime and {fmt} of the calendar fields, the full reader against absl::ParseTime (and,
// in time_bench.cpp, beside the fixed two-digit reader), the duration reader against
// absl::ParseDuration, and the day of the week and the ISO week against std::chrono.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "bench/inputs.hpp"
#include "bench/kernel.hpp"
#include "core/fmt/fmt.hpp"

#ifdef CORE_TIME_BENCH_ABSL
#include <absl/time/time.h>
#endif
#ifdef CORE_TIME_BENCH_FMT
#include <fmt/format.h>
#endif

namespace bench {
namespace {

namespace chr = std::chrono;
using core::time::Time;

// An instant with an offset; Abseil writes a zero offset "+00:00" where RFC 3339 allows "Z", so
// every offset here is non-zero and the texts agree byte for byte.
struct Zoned {
  Time time;
  // In minutes, positive when local time is ahead of UTC.
  int64_t utc_offset;
};

// Pairs each instant with the next offset of a fixed cycle, so the same instants give the same
// pairs.
const std::vector<Zoned>& zoned_instants() {
  static const std::vector<Zoned> all = [] {
    std::vector<Zoned> list;
    int64_t offset = -1439;
    for (const Time t : instants()) {
      list.push_back({t, offset});
      offset += 7;  // -1439 to 1439 in steps of 7, round and round
      // 2879 is the number of values from -1439 to 1439. The first round ends at 1438, where 1445
      // wraps to -1434, so the next round meets other offsets than the first.
      if (offset > 1439) offset -= 2879;
      // Must follow the wrap and the step, as either can land on 0: -1435 climbs by sevens to
      // exactly 0, which becomes 1.
      if (offset == 0) offset = 1;
    }
    return list;
  }();
  return all;
}

// Both of our writers use this one buffer, so a view they return holds only until the next write
// on the same thread.
thread_local char text_buffer[64];

// A length of 0 gives an empty view, which the agreement checks take for a failed write.
std::string_view ours_write(const Zoned& z, int64_t fraction) {
  const int64_t length = core::time::time_to_rfc3339(text_buffer, z.time, z.utc_offset, fraction);
  return {text_buffer, static_cast<std::size_t>(length)};
}

std::string_view ours_write_shortest(const Zoned& z) {
  return ours_write(z, core::time::RFC3339_SHORTEST);
}

std::string_view ours_write_nine(const Zoned& z) {
  return ours_write(z, 9);
}

#ifdef CORE_TIME_BENCH_FMT
// What a chrono user has: the local reading's calendar fields.
struct Fields {
  int year;
  unsigned month, day;
  int64_t hour, minute, second, nanos;
};

// Splits the fraction off first and shifts only the whole seconds. An offset of whole minutes
// leaves the fraction as it was, so into_second needs no change.
Fields chrono_fields(const Zoned& z) {
  using Local = chr::sys_time<chr::nanoseconds>;
  const int64_t nanos = z.time._nsec % 1000000000;
  // A negative remainder counts back from the next second: -1 becomes 999999999, matching the
  // floor taken below.
  const int64_t into_second = nanos < 0 ? nanos + 1000000000 : nanos;
  // Whole seconds first, so that the offset cannot leave 64-bit nanoseconds.
  const chr::sys_seconds local =
      chr::floor<chr::seconds>(Local{chr::nanoseconds{z.time._nsec}}) + chr::minutes{z.utc_offset};
  // The day comes from the shifted time, since the offset can change the date: 1970-01-01 00:10
  // UTC at -60 minutes is 1969-12-31 23:10.
  const chr::sys_days day = chr::floor<chr::days>(local);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss clock{local - day};
  return {
      int{ymd.year()},         unsigned{ymd.month()},   unsigned{ymd.day()}, clock.hours().count(),
      clock.minutes().count(), clock.seconds().count(), into_second};
}

// Kept between calls so that storage it has once acquired is used again.
thread_local fmt::memory_buffer memory_buffer;

std::string_view fmt_write_nine(const Zoned& z) {
  const Fields f = chrono_fields(z);
  // With the sign written apart, -90 gives '-', 90 / 60 = 1 and 90 % 60 = 30, hence "-01:30".
  const int64_t magnitude = z.utc_offset < 0 ? -z.utc_offset : z.utc_offset;
  // Without this each text would be appended to the ones before it; clear keeps the capacity.
  memory_buffer.clear();
  fmt::format_to(std::back_inserter(memory_buffer),
                 "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}{}{:02}:{:02}", f.year, f.month, f.day,
                 f.hour, f.minute, f.second, f.nanos, z.utc_offset < 0 ? '-' : '+', magnitude / 60,
                 magnitude % 60);
  return {memory_buffer.data(), memory_buffer.size()};
}
#endif

#ifdef CORE_TIME_BENCH_ABSL
// Owns the text behind the returned view; a view of FormatTime's temporary string would dangle.
thread_local std::string absl_text;

// RFC3339_full writes only the fraction digits the instant needs, which makes it the peer of the
// shortest form and not of the nine-digit one. FixedTimeZone takes seconds, hence the offset times
// 60.
std::string_view absl_write_shortest(const Zoned& z) {
  absl_text = absl::FormatTime(absl::RFC3339_full, absl::FromUnixNanos(z.time._nsec),
                               absl::FixedTimeZone(static_cast<int>(z.utc_offset * 60)));
  return absl_text;
}
#endif

bool agree_write_shortest() {
  for (const Zoned& z : zoned_instants()) {
    // The copy ends in a NUL, which disagree(ours.c_str()) relies on and a view into the buffer
    // does not promise.
    const std::string ours{ours_write_shortest(z)};
    // In a build without Abseil this is the only test the writer gets here.
    if (ours.empty()) return disagree("rfc3339 writer");
#ifdef CORE_TIME_BENCH_ABSL
    if (ours != absl_write_shortest(z)) return disagree(ours.c_str());
#endif
  }
  return true;
}

// Compares with {fmt} when it is built in; otherwise it only asks that each text is not empty.
bool agree_write_nine() {
  for (const Zoned& z : zoned_instants()) {
    const std::string ours{ours_write_nine(z)};
    if (ours.empty()) return disagree("rfc3339 writer");
#ifdef CORE_TIME_BENCH_FMT
    if (ours != fmt_write_nine(z)) return disagree(ours.c_str());
#endif
  }
  return true;
}

// The full reader's texts: nine fraction digits and an offset, as the writer writes them.
struct Full_Timestamp {
  std::string text;
  int64_t nanos;
};

// The texts come from our own writer, and the expected value is the instant it was given. Nine
// digits keep every nanosecond, so reading must give back exactly that instant. Each text is
// copied, as the next write overwrites the buffer.
const std::vector<Full_Timestamp>& full_timestamps() {
  static const std::vector<Full_Timestamp> all = [] {
    std::vector<Full_Timestamp> list;
    for (const Zoned& z : zoned_instants())
      list.push_back({std::string{ours_write_nine(z)}, z.time._nsec});
    return list;
  }();
  return all;
}

int64_t ours_parse_full(const Full_Timestamp& stamp) {
  return core::time::parse_rfc3339(stamp.text).time._nsec;
}

#ifdef CORE_TIME_BENCH_ABSL
int64_t absl_parse_full(const Full_Timestamp& stamp) {
  absl::Time t;
  std::string error;
  // A text that cannot be read gives 0, which the check reports unless the instant expected is
  // 1970-01-01 00:00:00 itself.
  if (!absl::ParseTime(absl::RFC3339_full, stamp.text, &t, &error)) return 0;
  return absl::ToUnixNanos(t);
}
#endif

bool agree_parse_full() {
  for (const Full_Timestamp& stamp : full_timestamps()) {
    if (ours_parse_full(stamp) != stamp.nanos) return disagree(stamp.text.c_str());
#ifdef CORE_TIME_BENCH_ABSL
    if (absl_parse_full(stamp) != stamp.nanos) return disagree(stamp.text.c_str());
#endif
  }
  return true;
}

// Durations as the formatter renders them, of every magnitude, with "us" for "µs", which
// Abseil does not read.
struct Duration_Text {
  std::string text;
  int64_t nanos;
};

const std::vector<Duration_Text>& duration_texts() {
  static const std::vector<Duration_Text> all = [] {
    std::vector<Duration_Text> list;
    int shift = 0;
    for (const Time t : instants()) {
      // The shift keeps the sign and cuts the magnitude. By the last shift, 63, only 0 or -1 is
      // left.
      const int64_t nanos = t._nsec >> shift;
      // 7 and 64 share no factor, so the shifts pass through all 64 values before repeating: 0, 7,
      // up to 63, then 6, 13 and on.
      shift = (shift + 7) % 64;
      // The std::string owns its copy, so the list outlives the scratch memory freed after the
      // loop.
      std::string text{core::fmt::tprintf("%v", core::time::Duration{nanos})};
      if (const auto micro = text.find("\u00B5"); micro != std::string::npos) {
        text.erase(micro, 1);  // the two bytes of the micro sign become one "u"
        text[micro] = 'u';
      }
      list.push_back({text, nanos});
    }
    const base::runtime::Allocator scratch = base::runtime::context().temp_allocator;
    // Frees everything in this thread's scratch allocator at once, so a caller must not hold
    // scratch memory across the first call of duration_texts().
    scratch.procedure(scratch.data, base::runtime::Allocator_Mode::Free_All, 0, 0, nullptr, 0,
                      base::runtime::Source_Code_Location::current());
    return list;
  }();
  return all;
}

int64_t ours_parse_duration(const Duration_Text& d) {
  return static_cast<int64_t>(core::time::parse_duration(d.text).duration);
}

#ifdef CORE_TIME_BENCH_ABSL
int64_t absl_parse_duration(const Duration_Text& d) {
  absl::Duration duration;
  if (!absl::ParseDuration(d.text, &duration)) return 0;
  return absl::ToInt64Nanoseconds(duration);
}
#endif

// The value expected is the shifted count the text was rendered from, so this also tests that
// rendering loses no nanosecond.
bool agree_parse_duration() {
  for (const Duration_Text& d : duration_texts()) {
    if (ours_parse_duration(d) != d.nanos) return disagree(d.text.c_str());
#ifdef CORE_TIME_BENCH_ABSL
    if (absl_parse_duration(d) != d.nanos) return disagree(d.text.c_str());
#endif
  }
  return true;
}

// Week dates of every day of 1900..2024.
using core::datetime::Date;
using core::datetime::Iso_Week_Date;
using core::datetime::Weekday;

Weekday ours_weekday(const Date& date) {
  return core::datetime::day_of_week(date).weekday;
}

Weekday chrono_weekday(const Date& date) {
  const chr::year_month_day ymd{chr::year{static_cast<int>(date.year)},
                                chr::month{static_cast<unsigned>(date.month)},
                                chr::day{static_cast<unsigned>(date.day)}};
  // Must come before the conversion to sys_days, which gives no meaningful day for a date that is
  // not valid.
  if (!ymd.ok()) return Weekday{};
  // iso_encoding counts Monday as 1 to Sunday as 7, so agreement rests on Weekday using the same
  // numbers: 1970-01-01, a Thursday, gives 4.
  return Weekday{chr::weekday{chr::sys_days{ymd}}.iso_encoding()};
}

bool agree_weekday() {
  for (const Date& date : dates_1900_2024()) {
    if (ours_weekday(date) != chrono_weekday(date)) return disagree("weekday");
  }
  return true;
}

Iso_Week_Date ours_iso_week(const Date& date) {
  return core::datetime::date_to_iso_week(date).week;
}

// What a chrono user writes: the Thursday of the date's week names the year.
Iso_Week_Date chrono_iso_week(const Date& date) {
  const chr::year_month_day ymd{chr::year{static_cast<int>(date.year)},
                                chr::month{static_cast<unsigned>(date.month)},
                                chr::day{static_cast<unsigned>(date.day)}};
  if (!ymd.ok()) return {};
  const chr::sys_days day{ymd};
  const unsigned weekday = chr::weekday{day}.iso_encoding();
  // Moves within the Monday-to-Sunday week: +3 from Monday, -3 from Sunday. Friday 2021-01-01 goes
  // back one day to 2020-12-31, so its ISO year is 2020.
  const chr::sys_days thursday = day + chr::days{4 - static_cast<int>(weekday)};
  const chr::year year = chr::year_month_day{thursday}.year();
  // Days from 1 January to that Thursday, in whole weeks, counted from 1. For 2020-12-31 that is
  // 365 / 7 + 1 = 53; for Monday 2024-12-30 the Thursday is 2025-01-02 and 1 / 7 + 1 = 1.
  const auto week = (thursday - chr::sys_days{year / chr::January / 1}).count() / 7 + 1;
  return {int{year}, static_cast<int8_t>(week), Weekday{weekday}};
}

bool agree_iso_week() {
  for (const Date& date : dates_1900_2024()) {
    if (ours_iso_week(date) != chrono_iso_week(date)) return disagree("iso week");
  }
  return true;
}

// Without Abseil or {fmt} their entries drop out together with the functions they name, while our
// own entries remain and are still timed.
constexpr Kernel kernels[] = {
    kernel<zoned_instants, ours_write_shortest, agree_write_shortest>(
        "rfc3339_write/shortest/ours"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<zoned_instants, absl_write_shortest, agree_write_shortest>(
        "rfc3339_write/shortest/absl"),
#endif
    kernel<zoned_instants, ours_write_nine, agree_write_nine>("rfc3339_write/nine_digits/ours"),
#ifdef CORE_TIME_BENCH_FMT
    kernel<zoned_instants, fmt_write_nine, agree_write_nine>("rfc3339_write/nine_digits/fmt"),
#endif
    kernel<full_timestamps, ours_parse_full, agree_parse_full>("parse_rfc3339/nine_digits/ours"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<full_timestamps, absl_parse_full, agree_parse_full>("parse_rfc3339/nine_digits/absl"),
#endif
    kernel<duration_texts, ours_parse_duration, agree_parse_duration>(
        "parse_duration/rendered/ours"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<duration_texts, absl_parse_duration, agree_parse_duration>(
        "parse_duration/rendered/absl"),
#endif
    kernel<dates_1900_2024, ours_weekday, agree_weekday>("day_of_week/1900-2024/ours"),
    kernel<dates_1900_2024, chrono_weekday, agree_weekday>("day_of_week/1900-2024/chrono"),
    kernel<dates_1900_2024, ours_iso_week, agree_iso_week>("iso_week/1900-2024/ours"),
    kernel<dates_1900_2024, chrono_iso_week, agree_iso_week>("iso_week/1900-2024/chrono"),
};

}  // namespace

std::span<const Kernel> time_text_kernels() {
  return kernels;
}

}  // namespace bench
