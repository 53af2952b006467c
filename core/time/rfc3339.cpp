// The RFC 3339 reader: fixed byte positions, each read behind a length check.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/time/time.hpp"

namespace core::time {
namespace {

using datetime::Calendar_Error;

constexpr int64_t NANOS_PER_HUNDREDTH = 10000000;
constexpr int64_t NANOS_PER_MINUTE = 60 * detail::NANOS_PER_SECOND;

// True when `byte` equals the code point of one of the UTF-8 characters of `sep`. An ASCII byte
// is a whole character wherever it stands; a byte from 0x80 up can only equal a character of
// U+0080 to U+00FF, whose two-byte encoding is then looked for.
constexpr bool is_separator(unsigned char byte, std::string_view sep) {
  if (byte < 0x80) return sep.find(static_cast<char>(byte)) != std::string_view::npos;
  const char encoded[2] = {static_cast<char>(0xC0 | byte >> 6),
                           static_cast<char>(0x80 | (byte & 0x3F))};
  return sep.find(std::string_view(encoded, 2)) != std::string_view::npos;
}

// The field of `count` digits at `position`, followed by a byte of `sep` unless it is empty.
Digits_Result scan_field(std::string_view text, std::size_t position, std::string_view sep,
                         int64_t count) {
  return scan_digits(text.substr(position), sep, count);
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
  // The shortest timestamp read is "YYYY-MM-DDThh:mm:ssZ".
  if (text.size() < 20) return {};
  const auto [year, year_ok] = scan_field(text, 0, "-", 4);
  if (!year_ok) return {};
  const auto [month, month_ok] = scan_field(text, 5, "-", 2);
  if (!month_ok) return {};
  const auto [day, day_ok] = scan_field(text, 8, "Tt", 2);
  if (!day_ok) return {};
  const auto [hour, hour_ok] = scan_field(text, 11, ":", 2);
  if (!hour_ok) return {};
  const auto [minute, minute_ok] = scan_field(text, 14, ":", 2);
  if (!minute_ok) return {};
  auto [second, second_ok] = scan_field(text, 17, "", 2);
  if (!second_ok) return {};

  int64_t nanos = 0;
  std::size_t zone = 19;
  if (text[19] == '.') {
    // Exactly two fraction digits are read: hundredths of a second.
    if (text.size() < 23) return {};
    const auto [hundredths, fraction_ok] = scan_field(text, 20, "", 2);
    if (!fraction_ok) return {};
    nanos = hundredths * NANOS_PER_HUNDREDTH;
    zone = 22;
  }

  // The hour is not looked at: 15:59:60-08:00 is a leap second too.
  const bool is_leap = minute == 59 && second == 60;
  if (is_leap) second = 59;

  const auto [date_time, error] =
      datetime::components_to_datetime(year, month, day, hour, minute, second, nanos);
  if (error != Calendar_Error::None) return {};

  // The length checks above leave at least one byte at `zone`.
  switch (text[zone]) {
    case '+':
    case '-': {
      if (zone + 6 > text.size()) return {};
      const auto [hours, hours_ok] = scan_field(text, zone + 1, ":", 2);
      if (!hours_ok) return {};
      const auto [minutes, minutes_ok] = scan_field(text, zone + 4, "", 2);
      if (!minutes_ok) return {};
      const int64_t offset = hours * 60 + minutes;
      return {date_time, text[zone] == '-' ? -offset : offset, static_cast<int64_t>(zone + 6),
              is_leap, true};
    }
    case 'Z':
      return {date_time, 0, static_cast<int64_t>(zone + 1), is_leap, true};
    default:  // no zone designator, which is no error
      return {date_time, 0, static_cast<int64_t>(zone), is_leap, true};
  }
}

Rfc3339_Components rfc3339_to_components(std::string_view text) noexcept {
  const Rfc3339_Read read = _rfc3339_to_components(text);
  if (!read.ok) return {};
  return {read.date_time, read.utc_offset, read.is_leap, read.consumed};
}

Time_And_Offset rfc3339_to_time_and_offset(std::string_view text, bool* is_leap) noexcept {
  const Rfc3339_Components read = rfc3339_to_components(text);
  if (read.consumed == 0) return {};
  if (is_leap != nullptr) *is_leap = read.is_leap;
  const auto [time, ok] = compound_to_time(read.date_time);
  if (!ok) return {};
  return {time, read.utc_offset, read.consumed};
}

Time_And_Consumed rfc3339_to_time_utc(std::string_view text, bool* is_leap) noexcept {
  const auto [wall_clock, utc_offset, consumed] = rfc3339_to_time_and_offset(text, is_leap);
  if (consumed == 0) return {};
  int64_t utc = 0;
  // A reading within a few days of either end of Time may leave it once the offset is applied.
  if (__builtin_sub_overflow(wall_clock._nsec, utc_offset * NANOS_PER_MINUTE, &utc)) return {};
  return {{utc}, consumed};
}

}  // namespace core::time
