// The RFC 3339 reader: fixed byte positions, each read behind a length check.
//
// Every way a timestamp can fail gives the same zero result, so the reader gathers the checks
// of a layout and tests them once, rather than failing at the first.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/time/time.hpp"

namespace core::time {
namespace {

using datetime::Calendar_Error;

constexpr int64_t NANOS_PER_HUNDREDTH = 10000000;
constexpr int64_t NANOS_PER_MINUTE = 60 * detail::NANOS_PER_SECOND;

// The shortest timestamp read is "YYYY-MM-DDThh:mm:ssZ".
constexpr std::size_t SHORTEST = detail::CLOCK_LENGTH + 1;
constexpr std::size_t FRACTION = detail::CLOCK_LENGTH;  // where ".ff" may stand

// True when `byte` equals the code point of one of the UTF-8 characters of `sep`. An ASCII byte
// is a whole character wherever it stands; a byte from 0x80 up can only equal a character of
// U+0080 to U+00FF, whose two bytes are then looked for.
bool is_separator(unsigned char byte, std::string_view sep) {
  const auto lead = static_cast<char>(0xC0 | byte >> 6);
  const auto trail = static_cast<char>(0x80 | (byte & 0x3F));
  for (std::size_t i = 0; i < sep.size(); ++i) {
    if (byte < 0x80 ? sep[i] == static_cast<char>(byte)
                    : sep[i] == lead && i + 1 < sep.size() && sep[i + 1] == trail) {
      return true;
    }
  }
  return false;
}

// What follows the clock: the fraction and the zone designator.
struct Fraction_And_Zone {
  int64_t nanos;
  int64_t utc_offset;  // minutes east of UTC
  int64_t consumed;    // the whole timestamp's length
  bool ok;
};

// Where this grammar differs from the full-precision reader's: exactly two fraction digits, and
// an optional zone whose hours and minutes are not range checked. Kept apart from the entry
// points so that each of them inlines it whole, its fields in registers.
[[gnu::always_inline]] inline Fraction_And_Zone read_fraction_and_zone(std::string_view text) {
  int64_t nanos = 0;
  std::size_t zone = FRACTION;
  if (text[FRACTION] == '.') {
    // Exactly two fraction digits are read: hundredths of a second.
    if (text.size() < FRACTION + 4) return {};
    const uint32_t hundredths = detail::two_digits_at(text, FRACTION + 1);
    if (hundredths >= detail::NOT_TWO_DIGITS) return {};
    nanos = hundredths * NANOS_PER_HUNDREDTH;
    zone = FRACTION + 3;
  }

  // The length checks leave at least one byte at `zone`.
  int64_t utc_offset = 0;
  std::size_t end = zone;  // no zone designator, which is no error
  switch (text[zone]) {
    case '+':
    case '-': {
      if (zone + detail::OFFSET_LENGTH > text.size()) return {};
      const uint32_t hours = detail::two_digits_at(text, zone + 1);
      const uint32_t minutes = detail::two_digits_at(text, zone + 4);
      if (text[zone + 3] != ':' || (hours | minutes) >= detail::NOT_TWO_DIGITS) return {};
      const int64_t offset = int64_t{hours} * 60 + minutes;  // not range checked: +99:99 is 6039
      utc_offset = text[zone] == '-' ? -offset : offset;
      end = zone + detail::OFFSET_LENGTH;
      break;
    }
    case 'Z':
      end = zone + 1;
      break;
    default:
      break;
  }
  return {nanos, utc_offset, static_cast<int64_t>(end), true};
}

// The grammar, then the calendar's checks and the record they build.
[[gnu::always_inline]] inline Rfc3339_Read read_timestamp(std::string_view text) {
  if (text.size() < SHORTEST) return {};
  const detail::Clock_Fields c = detail::read_clock_fields(text);
  if (!c.ok) return {};
  const Fraction_And_Zone rest = read_fraction_and_zone(text);
  if (!rest.ok) return {};
  const auto [date_time, error] = datetime::components_to_datetime(c.year, c.month, c.day, c.hour,
                                                                   c.minute, c.second, rest.nanos);
  if (error != Calendar_Error::None) return {};
  return {date_time, rest.utc_offset, rest.consumed, c.is_leap, true};
}

[[gnu::always_inline]] inline Time_And_Offset read_wall_clock(std::string_view text,
                                                              bool* is_leap) {
  if (text.size() < SHORTEST) return {};
  const detail::Clock_Fields c = detail::read_clock_fields(text);
  if (!c.ok) return {};
  const Fraction_And_Zone rest = read_fraction_and_zone(text);
  if (!rest.ok ||
      !detail::valid_components(c.year, c.month, c.day, c.hour, c.minute, c.second, rest.nanos)) {
    return {};
  }
  if (is_leap != nullptr) *is_leap = c.is_leap;
  // Valid already: only the range of Time is left to check.
  const int64_t second_of_day = int64_t{c.hour} * 3600 + int64_t{c.minute} * 60 + int64_t{c.second};
  const auto [time, ok] = detail::valid_to_time(c.year, c.month, c.day, second_of_day, rest.nanos);
  if (!ok) return {};
  return {time, rest.utc_offset, rest.consumed};
}

}  // namespace

Digits_Result scan_digits(std::string_view s, std::string_view sep, int64_t count) noexcept {
  if (count < 0 || static_cast<uint64_t>(count) + !sep.empty() > s.size()) return {0, false};
  const auto digits = static_cast<std::size_t>(count);
  uint64_t value = 0;  // wraps, rather than overflows, past 18 digits
  for (std::size_t i = 0; i < digits; ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < '0' || byte > '9') return {0, false};
    value = value * 10 + (byte - '0');
  }
  const auto result = static_cast<int64_t>(value);
  if (sep.empty()) return {result, true};
  return {result, is_separator(static_cast<unsigned char>(s[digits]), sep)};
}

Rfc3339_Read _rfc3339_to_components(std::string_view text) noexcept {
  return read_timestamp(text);
}

Rfc3339_Components rfc3339_to_components(std::string_view text) noexcept {
  const Rfc3339_Read read = read_timestamp(text);
  if (!read.ok) return {};
  return {read.date_time, read.utc_offset, read.is_leap, read.consumed};
}

Time_And_Offset rfc3339_to_time_and_offset(std::string_view text, bool* is_leap) noexcept {
  return read_wall_clock(text, is_leap);
}

Time_And_Consumed rfc3339_to_time_utc(std::string_view text, bool* is_leap) noexcept {
  const auto [wall_clock, utc_offset, consumed] = read_wall_clock(text, is_leap);
  if (consumed == 0) return {};
  int64_t utc = 0;
  // A reading within a few days of either end of Time may leave it once the offset is applied.
  if (__builtin_sub_overflow(wall_clock._nsec, utc_offset * NANOS_PER_MINUTE, &utc)) return {};
  return {{utc}, consumed};
}

}  // namespace core::time
