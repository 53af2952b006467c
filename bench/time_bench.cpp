// Instants: their calendar views, their construction from components and the RFC 3339 reader,
// against std::chrono, absl::ParseTime (when the machine has Abseil) and strptime + timegm.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "bench/inputs.hpp"
#include "bench/kernel.hpp"

#ifdef CORE_TIME_BENCH_ABSL
#include <absl/time/time.h>
#endif

namespace bench {
namespace {

namespace chr = std::chrono;
using core::time::Time;
using Nanoseconds = chr::sys_time<chr::nanoseconds>;

// Both contenders widen their own field types to int64_t here, so the defaulted == can compare
// them field by field.
struct Date_And_Clock {
  int64_t year, month, day, hour, minute, second;
  friend bool operator==(const Date_And_Clock&, const Date_And_Clock&) = default;
};

Date_And_Clock ours_date_and_clock(Time t) {
  const auto [year, month, day] = core::time::date(t);
  const auto [hour, minute, second] = core::time::clock_from_time(t);
  return {year, static_cast<int64_t>(month), day, hour, minute, second};
}

// Splits the instant into the start of its UTC day and the time since then. One nanosecond before
// 1970 gives day -1, 1969-12-31, and 86399999999999 ns into it, which reads 23:59:59.
Date_And_Clock chrono_date_and_clock(Time t) {
  const Nanoseconds instant{chr::nanoseconds{t._nsec}};
  // floor rounds towards the past, where duration_cast would round towards zero and put instants
  // before 1970 on the following day with a negative clock.
  const chr::sys_days day = chr::floor<chr::days>(instant);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss clock{chr::floor<chr::seconds>(instant - day)};
  return {int{ymd.year()},       unsigned{ymd.month()},   unsigned{ymd.day()},
          clock.hours().count(), clock.minutes().count(), clock.seconds().count()};
}

bool agree_date_and_clock() {
  for (const Time t : instants()) {
    if (ours_date_and_clock(t) != chrono_date_and_clock(t)) return disagree("date and clock");
  }
  return true;
}

struct Components {
  int64_t year, month, day, hour, minute, second, nsec;
};

// Built on the first call and shared by later ones. The fields come from chrono, so the inputs do
// not depend on the code they test.
const std::vector<Components>& components() {
  static const std::vector<Components> all = [] {
    std::vector<Components> list;
    for (const Time t : instants()) {
      const Date_And_Clock c = chrono_date_and_clock(t);
      // % takes the sign of the dividend, so the second step lifts negative remainders: -1 gives
      // -1, then 999999999, while 5 gives 1000000005 and then 5 again.
      const int64_t into_second = (t._nsec % 1000000000 + 1000000000) % 1000000000;
      list.push_back({c.year, c.month, c.day, c.hour, c.minute, c.second, into_second});
    }
    return list;
  }();
  return all;
}

core::time::Time_Result ours_components_to_time(const Components& c) {
  return core::time::components_to_time(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nsec);
}

// What a chrono user writes: validate, add up the durations, refuse what leaves 64-bit
// nanoseconds.
core::time::Time_Result chrono_components_to_time(const Components& c) {
  // chr::year holds only -32767 to 32767, so the range must be checked before the year is built
  // from it.
  if (c.year < -32767 || c.year > 32767) return {};
  const chr::year_month_day ymd{chr::year{static_cast<int>(c.year)},
                                chr::month{static_cast<unsigned>(c.month)},
                                chr::day{static_cast<unsigned>(c.day)}};
  // ymd.ok() refuses dates such as 30 February, which sys_days would otherwise carry over into
  // March.
  if (!ymd.ok() || c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 ||
      c.second > 59 || c.nsec < 0 || c.nsec > 1000000000) {
    return {};
  }
  // The sum is in whole seconds, about 10^12 at most for the years admitted above, so it cannot
  // overflow before the checked step to nanoseconds.
  const chr::sys_seconds seconds =
      chr::sys_days{ymd} + chr::hours{c.hour} + chr::minutes{c.minute} + chr::seconds{c.second};
  int64_t nanos = 0;
  // The product is checked before c.nsec is added. Second 9223372036 still fits, 9223372037 does
  // not; at the low end -9223372037 is refused by the product alone, whatever c.nsec holds.
  if (__builtin_mul_overflow(seconds.time_since_epoch().count(), int64_t{1000000000}, &nanos) ||
      __builtin_add_overflow(nanos, c.nsec, &nanos)) {
    return {};
  }
  return {{nanos}, true};
}

bool agree_components_to_time() {
  for (const Components& c : components()) {
    // Whole results are compared, so the contenders must also refuse the same inputs.
    if (ours_components_to_time(c) != chrono_components_to_time(c)) {
      return disagree("components_to_time");
    }
  }
  return true;
}

// RFC 3339 texts of random instants, each with two fraction digits or none, and "Z" or an
// offset; kept a day away from the ends of Time, so that every offset stays inside.
struct Timestamp {
  std::string text;
  int64_t nanos;  // the instant it names
};

// variant advances only for instants that are kept, and it alone picks the shape of each text, so
// the same instants give the same list.
const std::vector<Timestamp>& timestamps() {
  static const std::vector<Timestamp> all = [] {
    std::vector<Timestamp> list;
    int64_t variant = 0;
    for (const Time t : instants()) {
      constexpr int64_t DAY = int64_t{86400} * 1000000000;
      if (t._nsec < INT64_MIN + DAY || t._nsec > INT64_MAX - DAY) continue;
      // Even variants have no fraction. Odd ones count up through the hundredths: variant 1 gives
      // 0, variant 3 gives 1, variant 201 gives 0 again.
      const int64_t hundredths = variant % 2 == 0 ? 0 : (variant / 2) % 100;
      // Minutes, in turn none, negative and positive: variant 3 gives 0, 4 gives -4 and 5 gives 5.
      // The largest is 839, or 13:59, well within the day kept free at both ends.
      const int64_t offset = variant % 3 == 0 ? 0 : (variant % 3 == 1 ? -1 : 1) * (variant % 840);
      const int64_t into_second = (t._nsec % 1000000000 + 1000000000) % 1000000000;
      // The text carries two digits at most, so the instant is cut to its whole second and given
      // the chosen hundredths: 1234567890 with 1 hundredth becomes 1010000000.
      const int64_t nanos = t._nsec - into_second + hundredths * 10000000;
      // The text shows local time, which is UTC plus the offset; nanos itself stays in UTC as the
      // expected answer.
      const Date_And_Clock local = chrono_date_and_clock({nanos + offset * 60000000000});
      char text[64];
      int length =
          std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
                        static_cast<long long>(local.year), static_cast<long long>(local.month),
                        static_cast<long long>(local.day), static_cast<long long>(local.hour),
                        static_cast<long long>(local.minute), static_cast<long long>(local.second));
      // This tests the variant and not the hundredths, so that ".00" occurs among the texts too.
      if (variant % 2 == 1) {
        length += std::snprintf(text + length, sizeof text - length, ".%02lld",
                                static_cast<long long>(hundredths));
      }
      if (offset == 0) {
        std::snprintf(text + length, sizeof text - length, "Z");
      } else {
        // The sign is written apart, since / and % on a negative offset would give two negative
        // parts: -61 becomes '-', 1 and 1, written "-01:01".
        const int64_t magnitude = offset < 0 ? -offset : offset;
        std::snprintf(text + length, sizeof text - length, "%c%02lld:%02lld",
                      offset < 0 ? '-' : '+', static_cast<long long>(magnitude / 60),
                      static_cast<long long>(magnitude % 60));
      }
      list.push_back({text, nanos});
      ++variant;
    }
    return list;
  }();
  return all;
}

int64_t ours_rfc3339(const Timestamp& stamp) {
  return core::time::rfc3339_to_time_utc(stamp.text).time._nsec;
}

// strptime reads the fields; the fraction and the offset, which it has no conversion for, are
// read by hand, and timegm counts the seconds.
int64_t strptime_rfc3339(const Timestamp& stamp) {
  // strptime sets only the fields it converts, so the others must start at zero.
  std::tm fields{};
  const char* rest = strptime(stamp.text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
  if (rest == nullptr) return 0;
  int64_t hundredths = 0;
  if (*rest == '.') {
    // Relies on exactly two fraction digits, as timestamps() writes them; other lengths would be
    // misread.
    hundredths = (rest[1] - '0') * 10 + (rest[2] - '0');
    rest += 3;
  }
  int64_t offset = 0;
  if (*rest == '+' || *rest == '-') {
    // rest[3] is the colon. "-05:30" gives 5 * 60 + 30 = 330, then -330. A "Z" skips this block
    // and leaves the offset at 0.
    const int64_t minutes =
        ((rest[1] - '0') * 10 + (rest[2] - '0')) * 60 + (rest[4] - '0') * 10 + (rest[5] - '0');
    offset = *rest == '-' ? -minutes : minutes;
  }
  // timegm takes the local fields as UTC, so the offset is taken off again: 00:00:00+01:00 on
  // 1970-01-01 gives 0 - 3600.
  const int64_t seconds = timegm(&fields) - offset * 60;
  // The fraction is added before 1970 too, because the seconds are already floored: second -1 with
  // 1 hundredth is -990000000.
  return seconds * 1000000000 + hundredths * 10000000;
}

#ifdef CORE_TIME_BENCH_ABSL
int64_t absl_rfc3339(const Timestamp& stamp) {
  absl::Time t;
  std::string error;
  if (!absl::ParseTime(absl::RFC3339_full, stamp.text, &t, &error)) return 0;
  return absl::ToUnixNanos(t);
}
#endif

// Each reader is held to the instant the text was made from, not to the other reader, so an error
// they share would still show.
bool agree_rfc3339() {
  for (const Timestamp& stamp : timestamps()) {
    if (ours_rfc3339(stamp) != stamp.nanos || strptime_rfc3339(stamp) != stamp.nanos) {
      return disagree(stamp.text.c_str());
    }
#ifdef CORE_TIME_BENCH_ABSL
    if (absl_rfc3339(stamp) != stamp.nanos) return disagree(stamp.text.c_str());
#endif
  }
  return true;
}

// The full reader on the fixed reader's own texts, which it reads too.
int64_t full_reader_rfc3339(const Timestamp& stamp) {
  return core::time::parse_rfc3339(stamp.text).time._nsec;
}

bool agree_full_reader() {
  for (const Timestamp& stamp : timestamps()) {
    if (full_reader_rfc3339(stamp) != stamp.nanos || ours_rfc3339(stamp) != stamp.nanos) {
      return disagree(stamp.text.c_str());
    }
  }
  return true;
}

// Each entry names its inputs, its contender and the check for its group. Contenders to be
// compared must share inputs and check; --count looks entries up by their full name.
constexpr Kernel kernels[] = {
    kernel<instants, ours_date_and_clock, agree_date_and_clock>("date_and_clock/time_range/ours"),
    kernel<instants, chrono_date_and_clock, agree_date_and_clock>(
        "date_and_clock/time_range/chrono"),
    kernel<components, ours_components_to_time, agree_components_to_time>(
        "components_to_time/time_range/ours"),
    kernel<components, chrono_components_to_time, agree_components_to_time>(
        "components_to_time/time_range/chrono"),
    kernel<timestamps, ours_rfc3339, agree_rfc3339>("rfc3339_to_time_utc/time_range/ours"),
    kernel<timestamps, strptime_rfc3339, agree_rfc3339>(
        "rfc3339_to_time_utc/time_range/strptime_timegm"),
#ifdef CORE_TIME_BENCH_ABSL
    kernel<timestamps, absl_rfc3339, agree_rfc3339>("rfc3339_to_time_utc/time_range/absl"),
#endif
    kernel<timestamps, full_reader_rfc3339, agree_full_reader>("parse_rfc3339/two_digits/ours"),
    kernel<timestamps, ours_rfc3339, agree_full_reader>("parse_rfc3339/two_digits/fixed_reader"),
};

}  // namespace

// The table has static storage, so the span stays valid for as long as the program runs.
std::span<const Kernel> time_kernels() {
  return kernels;
}

}  // namespace bench
