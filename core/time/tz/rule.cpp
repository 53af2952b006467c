// POSIX TZ rule strings: `std offset [dst [offset] [,start[/time],end[/time]]]`.
#include <cstdint>
#include <string_view>

#include "core/time/datetime/datetime.hpp"
#include "core/time/time.hpp"
#include "core/time/tz/tz.hpp"

namespace core::tz {
namespace {

constexpr int32_t SECONDS_PER_HOUR = 3600;
constexpr int32_t DEFAULT_RULE_TIME = 2 * SECONDS_PER_HOUR;
constexpr int64_t SECONDS_PER_DAY = 86400;

// A cursor over the text; every read checks what is left, and a failed read leaves it in place.
struct Reader {
  std::string_view text;

  bool at_end() const noexcept { return text.empty(); }
  char peek() const noexcept { return text.empty() ? '\0' : text.front(); }
  bool take(char c) noexcept {
    if (peek() != c || text.empty()) return false;
    text.remove_prefix(1);
    return true;
  }
};

constexpr bool is_alpha(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// An unquoted name of three or more letters, or a quoted one of three or more letters, digits and
// signs between '<' and '>'.
bool read_name(Reader& r, std::string_view& name) noexcept {
  const bool quoted = r.take('<');
  std::size_t n = 0;
  const std::string_view rest = r.text;
  while (n < rest.size() && (is_alpha(rest[n]) ||
                             (quoted && (is_digit(rest[n]) || rest[n] == '+' || rest[n] == '-')))) {
    ++n;
  }
  if (n < 3) return false;
  name = rest.substr(0, n);
  r.text.remove_prefix(n);
  return !quoted || r.take('>');
}

// Up to `max_digits` decimal digits, at least one, no more than `limit`.
bool read_number(Reader& r, int32_t max_digits, int32_t limit, int32_t& value) noexcept {
  int32_t digits = 0;
  value = 0;
  while (digits < max_digits && is_digit(r.peek())) {
    value = value * 10 + (r.peek() - '0');
    r.text.remove_prefix(1);
    ++digits;
  }
  return digits > 0 && value <= limit;
}

// [+|-]hh[:mm[:ss]] with hours up to `max_hours`, in seconds, the sign applied.
bool read_hms(Reader& r, int32_t max_hours, int32_t& seconds) noexcept {
  const bool negative = r.take('-');
  if (!negative) (void)r.take('+');
  int32_t hours = 0, minutes = 0, secs = 0;
  if (!read_number(r, 3, max_hours, hours)) return false;
  if (r.take(':')) {
    if (!read_number(r, 2, 59, minutes)) return false;
    if (r.take(':') && !read_number(r, 2, 59, secs)) return false;
  }
  seconds = hours * SECONDS_PER_HOUR + minutes * 60 + secs;
  if (negative) seconds = -seconds;
  return true;
}

// A POSIX offset counts hours west of Greenwich; ours count seconds east.
bool read_offset(Reader& r, int32_t& east) noexcept {
  int32_t west = 0;
  if (!read_hms(r, 24, west)) return false;
  east = -west;
  return true;
}

bool read_date(Reader& r, Rule_Date& date) noexcept {
  date = {};
  int32_t n = 0;
  if (r.take('J')) {
    if (!read_number(r, 3, 365, n) || n < 1) return false;
    date.kind = Rule_Date::Kind::Julian;
    date.day = static_cast<int16_t>(n);
  } else if (r.take('M')) {
    int32_t week = 0, weekday = 0;
    if (!read_number(r, 2, 12, n) || n < 1 || !r.take('.')) return false;
    if (!read_number(r, 1, 5, week) || week < 1 || !r.take('.')) return false;
    if (!read_number(r, 1, 6, weekday)) return false;
    date.kind = Rule_Date::Kind::Month_Week_Day;
    date.month = static_cast<int8_t>(n);
    date.week = static_cast<int8_t>(week);
    date.weekday = static_cast<int8_t>(weekday);
  } else {
    if (!read_number(r, 3, 365, n)) return false;
    date.kind = Rule_Date::Kind::Zero_Based;
    date.day = static_cast<int16_t>(n);
  }
  date.time = DEFAULT_RULE_TIME;
  return !r.take('/') || read_hms(r, 167, date.time);
}

// The day number of a rule date in `year`, whose December has a next month in the calendar.
datetime::Ordinal rule_day(const Rule_Date& date, int64_t year) noexcept {
  switch (date.kind) {
    case Rule_Date::Kind::Julian: {
      const bool after_february = date.day >= 60 && datetime::is_leap_year(year);
      return datetime::unsafe_date_to_ordinal({year, 1, 1}) + date.day - 1 +
             (after_february ? 1 : 0);
    }
    case Rule_Date::Kind::Zero_Based:
      return datetime::unsafe_date_to_ordinal({year, 1, 1}) + date.day;
    case Rule_Date::Kind::Month_Week_Day:
      break;
  }
  const auto month = static_cast<int8_t>(date.month);
  const datetime::Ordinal first = datetime::unsafe_date_to_ordinal({year, month, 1});
  // Weekdays counted from Sunday, 0 to 6, as the rule counts them.
  const int64_t first_weekday =
      static_cast<int64_t>(datetime::unsafe_ordinal_to_weekday(first)) % 7;
  const datetime::Ordinal day =
      first + (date.weekday - first_weekday + 7) % 7 + (int64_t{date.week} - 1) * 7;
  // Weeks 1 to 4 end by the 28th; week 5 is the last one, which may be the fourth.
  if (date.week < 5) return day;
  const auto next_month = static_cast<int8_t>(month % 12 + 1);
  const datetime::Ordinal next_first =
      datetime::unsafe_date_to_ordinal({month == 12 ? year + 1 : year, next_month, 1});
  return day < next_first ? day : day - 7;
}

// Seconds since 1970 of a rule's change, exactly; false when they do not fit 64 bits.
bool change_instant(datetime::Ordinal day, int32_t time, int32_t utc_offset,
                    int64_t& instant) noexcept {
  const __int128 seconds =
      (__int128{day} - time::UNIX_EPOCH_ORDINAL) * SECONDS_PER_DAY + time - utc_offset;
  if (seconds < INT64_MIN || seconds > INT64_MAX) return false;
  instant = static_cast<int64_t>(seconds);
  return true;
}

}  // namespace

Rule_Result parse_rule(std::string_view text) noexcept {
  Reader r{text};
  Rule rule{};
  if (!read_name(r, rule.std_abbreviation) || !read_offset(r, rule.std_offset)) return {};
  if (r.at_end()) return {rule, true};
  if (!read_name(r, rule.dst_abbreviation)) return {};
  rule.has_dst = true;
  rule.dst_offset = rule.std_offset + SECONDS_PER_HOUR;
  if (r.peek() != ',' && !r.at_end() && !read_offset(r, rule.dst_offset)) return {};
  if (r.at_end()) {
    rule.start = {Rule_Date::Kind::Month_Week_Day, 0, 3, 2, 0, DEFAULT_RULE_TIME};
    rule.end = {Rule_Date::Kind::Month_Week_Day, 0, 11, 1, 0, DEFAULT_RULE_TIME};
    return {rule, true};
  }
  if (!r.take(',') || !read_date(r, rule.start)) return {};
  if (!r.take(',') || !read_date(r, rule.end)) return {};
  if (!r.at_end()) return {};
  return {rule, true};
}

Rule_Year rule_transitions(const Rule& rule, int64_t year) noexcept {
  // The calendar holds these years and the next one, and the days of a rule within them stay
  // far from the ends of 64-bit day numbers; their seconds are checked.
  if (year < datetime::MIN_DATE.year || year >= datetime::MAX_DATE.year) return {};
  Rule_Year result{0, 0, true};
  if (!change_instant(rule_day(rule.start, year), rule.start.time, rule.std_offset, result.start) ||
      !change_instant(rule_day(rule.end, year), rule.end.time, rule.dst_offset, result.end)) {
    return {};
  }
  return result;
}

}  // namespace core::tz
