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
constexpr std::size_t SHORTEST = 20;
constexpr std::size_t FRACTION = 19;      // where ".ff" may stand
constexpr std::size_t OFFSET_LENGTH = 6;  // "+hh:mm"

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

// The number written by the two bytes at `at`, or -1 when either is not a decimal digit.
[[gnu::always_inline]] inline int64_t two_digits(const char* at) {
  const unsigned tens = static_cast<unsigned char>(at[0]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(at[1]) - unsigned{'0'};
  return tens <= 9 && ones <= 9 ? int64_t{tens * 10 + ones} : -1;
}

// The fields of a timestamp as the grammar read them, not yet checked against the calendar; the
// other members are unused when `ok` is false.
struct Fields {
  int64_t year, month, day, hour, minute, second, nanos;
  int64_t utc_offset;  // minutes east of UTC
  int64_t consumed;
  bool is_leap;
  bool ok;
};

// The grammar, kept apart from the entry points so that each of them inlines it whole. The
// fields stay in registers: gathered into a Date_Time record piece by piece and read back whole,
// they would wait on the stores.
[[gnu::always_inline]] inline Fields read_fields(std::string_view text) {
  if (text.size() < SHORTEST) return {};
  const char* t = text.data();
  const int64_t century = two_digits(t), year_of_century = two_digits(t + 2);
  const int64_t month = two_digits(t + 5), day = two_digits(t + 8);
  const int64_t hour = two_digits(t + 11), minute = two_digits(t + 14);
  int64_t second = two_digits(t + 17);
  // "&" rather than "&&": one test of them all, not a branch for each.
  const bool separated =
      (t[4] == '-') & (t[7] == '-') & ((t[10] | 0x20) == 't') & (t[13] == ':') & (t[16] == ':');
  if (!separated || (century | year_of_century | month | day | hour | minute | second) < 0) {
    return {};
  }

  int64_t nanos = 0;
  std::size_t zone = FRACTION;
  if (t[FRACTION] == '.') {
    // Exactly two fraction digits are read: hundredths of a second.
    if (text.size() < FRACTION + 4) return {};
    const int64_t hundredths = two_digits(t + FRACTION + 1);
    if (hundredths < 0) return {};
    nanos = hundredths * NANOS_PER_HUNDREDTH;
    zone = FRACTION + 3;
  }

  // The hour is not looked at: 15:59:60-08:00 is a leap second too.
  const bool is_leap = minute == 59 && second == 60;
  if (is_leap) second = 59;
  const int64_t year = century * 100 + year_of_century;

  // The length checks above leave at least one byte at `zone`.
  int64_t utc_offset = 0;
  std::size_t end = zone;  // no zone designator, which is no error
  switch (t[zone]) {
    case '+':
    case '-': {
      if (zone + OFFSET_LENGTH > text.size()) return {};
      const int64_t hours = two_digits(t + zone + 1), minutes = two_digits(t + zone + 4);
      if (t[zone + 3] != ':' || (hours | minutes) < 0) return {};
      const int64_t offset = hours * 60 + minutes;  // not range checked: +99:99 is 6039
      utc_offset = t[zone] == '-' ? -offset : offset;
      end = zone + OFFSET_LENGTH;
      break;
    }
    case 'Z':
      end = zone + 1;
      break;
    default:
      break;
  }
  return {year,    month, day, hour, minute, second, nanos, utc_offset, static_cast<int64_t>(end),
          is_leap, true};
}

// The grammar, then the calendar's checks and the record they build.
[[gnu::always_inline]] inline Rfc3339_Read read_timestamp(std::string_view text) {
  const Fields f = read_fields(text);
  if (!f.ok) return {};
  const auto [date_time, error] =
      datetime::components_to_datetime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanos);
  if (error != Calendar_Error::None) return {};
  return {date_time, f.utc_offset, f.consumed, f.is_leap, true};
}

[[gnu::always_inline]] inline Time_And_Offset read_wall_clock(std::string_view text,
                                                              bool* is_leap) {
  const Fields f = read_fields(text);
  if (!f.ok) return {};
  if (!detail::valid_components(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanos)) {
    return {};
  }
  if (is_leap != nullptr) *is_leap = f.is_leap;
  // Valid already: only the range of Time is left to check.
  const auto [time, ok] = detail::valid_to_time(f.year, f.month, f.day,
                                                f.hour * 3600 + f.minute * 60 + f.second, f.nanos);
  if (!ok) return {};
  return {time, f.utc_offset, f.consumed};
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
