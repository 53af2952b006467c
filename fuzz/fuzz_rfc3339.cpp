// The RFC 3339 reader on arbitrary bytes: every public procedure, checked against each other,
// against a plain reading of the grammar through scan_digits, and against the same input with
// every byte after the timestamp changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/time/time.hpp"

namespace {

namespace time = core::time;
using core::datetime::Calendar_Error;

constexpr int64_t NANOS_PER_MINUTE = 60'000'000'000;
constexpr int64_t LARGEST_OFFSET = 99 * 60 + 99;  // "+99:99": neither part is range checked

// libFuzzer reports an abort with the stack that led to it.
void require(bool condition) {
  if (!condition) std::abort();
}

// The grammar step by step, as slowly and plainly as it can be written: the fields at their
// fixed positions through scan_digits, the fraction, the leap second, the zone designator.
time::Rfc3339_Read reference_read(std::string_view text) {
  if (text.size() < 20) return {};
  struct Field {
    std::size_t at;
    std::string_view sep;
  };
  constexpr Field FIELDS[] = {{0, "-"}, {5, "-"}, {8, "Tt"}, {11, ":"}, {14, ":"}};
  int64_t values[6] = {};
  for (std::size_t f = 0; f < 5; ++f) {
    const std::size_t count = f == 0 ? 4 : 2;
    const auto [value, ok] = time::scan_digits(text.substr(FIELDS[f].at), FIELDS[f].sep, count);
    if (!ok) return {};
    values[f] = value;
  }
  const auto [second_value, second_ok] = time::scan_digits(text.substr(17), "", 2);
  if (!second_ok) return {};
  values[5] = second_value;

  int64_t nanos = 0;
  std::size_t zone = 19;
  if (text[19] == '.') {
    if (text.size() < 23) return {};
    const auto [hundredths, ok] = time::scan_digits(text.substr(20), "", 2);
    if (!ok) return {};
    nanos = hundredths * 10'000'000;
    zone = 22;
  }
  const bool is_leap = values[4] == 59 && values[5] == 60;
  if (is_leap) values[5] = 59;
  const auto [date_time, error] = core::datetime::components_to_datetime(
      values[0], values[1], values[2], values[3], values[4], values[5], nanos);
  if (error != Calendar_Error::None) return {};

  const char designator = text[zone];
  if (designator == '+' || designator == '-') {
    if (zone + 6 > text.size()) return {};
    const auto [hours, hours_ok] = time::scan_digits(text.substr(zone + 1), ":", 2);
    const auto [minutes, minutes_ok] = time::scan_digits(text.substr(zone + 4), "", 2);
    if (!hours_ok || !minutes_ok) return {};
    const int64_t offset = hours * 60 + minutes;
    return {date_time, designator == '-' ? -offset : offset, static_cast<int64_t>(zone + 6),
            is_leap, true};
  }
  if (designator == 'Z') return {date_time, 0, static_cast<int64_t>(zone + 1), is_leap, true};
  return {date_time, 0, static_cast<int64_t>(zone), is_leap, true};
}

// What the reader returned for one input, from all four procedures.
struct Readings {
  time::Rfc3339_Read read;
  time::Rfc3339_Components components;
  time::Time_And_Offset wall_clock;
  bool wall_clock_leap;
  time::Time_And_Consumed utc;
  bool utc_leap;
  friend bool operator==(const Readings&, const Readings&) = default;
};

Readings read_all(std::string_view text) {
  Readings r{};
  r.read = time::_rfc3339_to_components(text);
  r.components = time::rfc3339_to_components(text);
  // The flag is written only when the text reads, so it starts as the opposite of that.
  r.wall_clock_leap = !r.components.is_leap;
  r.wall_clock = time::rfc3339_to_time_and_offset(text, &r.wall_clock_leap);
  r.utc_leap = !r.components.is_leap;
  r.utc = time::rfc3339_to_time_utc(text, &r.utc_leap);
  return r;
}

void check_agreement(std::string_view text, const Readings& r) {
  require(r.read == reference_read(text));
  const int64_t consumed = r.components.consumed;
  require(r.read.ok == (consumed != 0));
  if (consumed == 0) {
    require(r.components == time::Rfc3339_Components{});
    require(r.wall_clock == time::Time_And_Offset{});
    require(r.utc == time::Time_And_Consumed{});
    require(r.wall_clock_leap != r.components.is_leap && r.utc_leap != r.components.is_leap);
    return;
  }
  require(consumed >= 19 && consumed <= static_cast<int64_t>(text.size()));
  require(r.components == time::Rfc3339_Components{r.read.date_time, r.read.utc_offset,
                                                   r.read.is_leap, r.read.consumed});
  require(r.components.utc_offset >= -LARGEST_OFFSET && r.components.utc_offset <= LARGEST_OFFSET);
  require(r.wall_clock_leap == r.components.is_leap && r.utc_leap == r.components.is_leap);

  if (r.wall_clock.consumed == 0) {
    require(r.wall_clock == time::Time_And_Offset{} && r.utc == time::Time_And_Consumed{});
    return;
  }
  require(r.wall_clock.consumed == consumed && r.wall_clock.utc_offset == r.components.utc_offset);
  int64_t utc = 0;
  const bool leaves_range = __builtin_sub_overflow(
      r.wall_clock.time._nsec, r.wall_clock.utc_offset * NANOS_PER_MINUTE, &utc);
  if (leaves_range) {
    require(r.utc == time::Time_And_Consumed{});
  } else {
    require(r.utc == time::Time_And_Consumed{{utc}, consumed});
  }
}

// Without a zone designator the reader looked at the byte where one would stand.
std::size_t bytes_examined(int64_t consumed) {
  const bool no_designator = consumed == 19 || consumed == 22;
  return static_cast<std::size_t>(consumed) + (no_designator ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const Readings readings = read_all(text);
  check_agreement(text, readings);

  const int64_t consumed = readings.components.consumed;
  const std::size_t kept = consumed == 0 ? size : bytes_examined(consumed);
  if (kept < size) {
    std::string changed{text};
    for (std::size_t i = kept; i < size; ++i) changed[i] = static_cast<char>(~changed[i]);
    require(read_all(changed) == readings);
  }
  return 0;
}
