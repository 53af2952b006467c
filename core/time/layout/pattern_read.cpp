// The pattern reader: a cursor over the text that reads each directive's field, then the fields
// resolved into one date, checked against each other, and the instant.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/time/layout/layout.hpp"

namespace core::layout {
namespace {

using detail::Directive;

// A field the text gave, and where; `at` is -1 while the text has not given it.
struct Field {
  int64_t value = 0;
  int64_t at = -1;
  bool given() const noexcept { return at >= 0; }
};

struct Read_Fields {
  Field year, century, year_of_century, month, day, day_of_year, hour, hour_12, pm, minute, second,
      nanos, weekday, sunday_week, monday_week, iso_year, iso_year_of_century, iso_week, utc_offset,
      epoch_seconds;
};

bool is_space(char c) noexcept {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

bool is_letter(char c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// The byte-for-byte length of what a composite conversion writes for a year of Time.
std::size_t composite_length(char conversion) noexcept {
  switch (conversion) {
    case 'c':
      return 24;  // "Tue Mar  5 07:08:09 2024"
    case 'F':
      return 10;
    case 'r':
      return 11;
    case 'R':
      return 5;
    default:
      return 8;  // %D %x %T %X
  }
}

// The widest number each conversion writes without a width.
int32_t natural_digits(char conversion) noexcept {
  switch (conversion) {
    case 'Y':
    case 'G':
      return 4;
    case 'j':
      return 3;
    case 'u':
    case 'w':
      return 1;
    default:
      return 2;
  }
}

// The year of a two-digit year, as POSIX reads it: 69..99 are 1969..1999, 00..68 2000..2068.
int64_t windowed_year(int64_t year_of_century) noexcept {
  return year_of_century < 69 ? 2000 + year_of_century : 1900 + year_of_century;
}

class Reader {
 public:
  explicit Reader(std::string_view text) noexcept : text_(text) {}

  // Reads the text with the pattern up to the first failure of either; the pattern's own,
  // which comes first whatever the text, is returned, the text's kept.
  detail::Pattern_Check read(std::string_view pattern) noexcept {
    return detail::walk_pattern(
        pattern,
        [&](std::size_t at) {
          if (error_ == Error::None) read_literal(pattern.substr(at, 1));
        },
        [&](const detail::Parsed_Directive& parsed) {
          if (error_ == Error::None) read_directive(parsed.directive);
        });
  }

  bool at_end() noexcept {
    if (at_ == text_.size()) return true;
    return fail(Error::Trailing_Text, at_);
  }

  const Read_Fields& fields() const noexcept { return fields_; }
  Error error() const noexcept { return error_; }
  std::size_t error_at() const noexcept { return error_at_; }

 private:
  bool fail(Error error, std::size_t at) noexcept {
    error_ = error;
    error_at_ = at;
    return false;
  }

  // A missing byte or a wrong one.
  bool fail_here(Error wrong) noexcept {
    return fail(at_ == text_.size() ? Error::Missing_Text : wrong, at_);
  }

  // The digit at `at`, or a value above 9.
  uint64_t digit_at(std::size_t at) const noexcept {
    return static_cast<uint64_t>(static_cast<unsigned char>(text_[at])) - '0';
  }

  void skip_spaces() noexcept {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  // The padding a width puts before a text: spaces, or up to `zeros` zeros under "0".
  void skip_padding(const Directive& d, std::size_t zeros) noexcept {
    skip_spaces();
    for (; d.pad == '0' && zeros != 0 && at_ < text_.size() && text_[at_] == '0'; --zeros) ++at_;
  }

  void read_literal(std::string_view literal) noexcept {
    for (const char c : literal) {
      if (is_space(c)) {
        skip_spaces();
      } else if (at_ < text_.size() && text_[at_] == c) {
        ++at_;
      } else {
        fail_here(Error::Expected_Literal);
        return;
      }
    }
  }

  // Up to `digits` digits after optional spaces, within [low, high] or `range_error`.
  bool read_number(Field& field, int32_t digits, int64_t low, int64_t high,
                   Error range_error) noexcept {
    skip_spaces();
    const std::size_t begin = at_;
    if (at_ == text_.size() || !is_digit(text_[at_])) return fail_here(Error::Expected_Digit);
    // Eighteen digits cannot overflow; a width may bring more, and a value past `high` stays
    // there.
    const std::size_t end = std::min(text_.size(), at_ + static_cast<std::size_t>(digits));
    const std::size_t safe_end = std::min(end, at_ + 18);
    uint64_t value = 0;
    for (uint64_t digit = 0; at_ < safe_end && (digit = digit_at(at_)) <= 9; ++at_) {
      value = value * 10 + digit;
    }
    constexpr uint64_t SATURATED = UINT64_MAX / 10;
    for (uint64_t digit = 0; at_ < end && (digit = digit_at(at_)) <= 9; ++at_) {
      value = value >= SATURATED ? SATURATED : value * 10 + digit;
    }
    if (value < static_cast<uint64_t>(low) || value > static_cast<uint64_t>(high)) {
      return fail(range_error, begin);
    }
    field = {static_cast<int64_t>(value), static_cast<int64_t>(begin)};
    return true;
  }

  // The first of `names` the text starts with, in full or its first three letters, in any case.
  template <std::size_t N>
  bool read_name(Field& field, const std::array<std::string_view, N>& names,
                 const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    const std::size_t begin = at_;
    for (const std::size_t length : {std::size_t{0}, std::size_t{3}}) {
      for (std::size_t i = 0; i < N; ++i) {
        const std::string_view name = length == 0 ? names[i] : names[i].substr(0, length);
        if (matches_ignoring_case(name)) {
          at_ += name.size();
          field = {static_cast<int64_t>(i), static_cast<int64_t>(begin)};
          return true;
        }
      }
    }
    return fail_here(Error::Unknown_Name);
  }

  bool matches_ignoring_case(std::string_view name) const noexcept {
    if (text_.size() - at_ < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if ((text_[at_ + i] | 0x20) != (name[i] | 0x20)) return false;
    }
    return true;
  }

  // "+hhmm" (the digits as one number, as "%-z" and a width write them), "+hh:mm", "+hh:mm:ss".
  bool read_offset(const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    const std::size_t begin = at_;
    if (at_ == text_.size() || (text_[at_] != '+' && text_[at_] != '-')) {
      return fail_here(Error::Expected_Literal);
    }
    const bool west = text_[at_++] == '-';
    Field hours, minutes, seconds;
    if (d.colons == 0) {
      Field digits;
      if (!read_number(digits, d.width > 5 ? d.width - 1 : 4, 0, 2359,
                       Error::Offset_Out_Of_Range)) {
        if (error_ == Error::Offset_Out_Of_Range) error_at_ = begin;
        return false;
      }
      hours.value = digits.value / 100;
      minutes.value = digits.value % 100;
    } else {
      const auto two_digits = [&](Field& field) {
        if (at_ + 2 > text_.size() || !is_digit(text_[at_]) || !is_digit(text_[at_ + 1])) {
          return fail_here(Error::Expected_Digit);
        }
        field.value = (text_[at_] - '0') * 10 + (text_[at_ + 1] - '0');
        at_ += 2;
        return true;
      };
      const auto colon = [&] {
        if (at_ < text_.size() && text_[at_] == ':') return ++at_, true;
        return fail_here(Error::Expected_Literal);
      };
      if (!two_digits(hours) || !colon() || !two_digits(minutes)) return false;
      if (d.colons == 2 && (!colon() || !two_digits(seconds))) return false;
    }
    if (hours.value > 23 || minutes.value > 59 || seconds.value > 59) {
      return fail(Error::Offset_Out_Of_Range, begin);
    }
    const int64_t offset = hours.value * 3600 + minutes.value * 60 + seconds.value;
    fields_.utc_offset = {west ? -offset : offset, static_cast<int64_t>(begin)};
    return true;
  }

  // A zone's name is not looked up: letters, or a sign and digits ("+03"), are passed over.
  void read_zone_name(const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
      return;
    }
    while (at_ < text_.size() && is_letter(text_[at_])) ++at_;
  }

  // A signed count of seconds since 1970.
  bool read_epoch_seconds(const Directive& d) noexcept {
    skip_spaces();
    const std::size_t begin = at_;
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) ++at_;
    Field magnitude;
    // Beyond Time's range from the eleventh digit on; 19 digits still fit.
    if (!read_number(magnitude, d.width > 19 ? d.width : 19, 0, INT64_MAX / 1000000000 + 1,
                     Error::Time_Out_Of_Range)) {
      if (error_ == Error::Time_Out_Of_Range) error_at_ = begin;
      return false;
    }
    fields_.epoch_seconds = {negative ? -magnitude.value : magnitude.value,
                             static_cast<int64_t>(begin)};
    return true;
  }

  // One to nine digits, or as many as the width says: the nanoseconds' leading digits.
  bool read_fraction(const Directive& d) noexcept {
    const std::size_t begin = at_;
    const int32_t most = d.width < 0 ? 9 : d.width;
    if (at_ == text_.size() || !is_digit(text_[at_])) return fail_here(Error::Expected_Digit);
    int64_t nanos = 0;
    int32_t count = 0;
    for (; count < most && at_ < text_.size() && is_digit(text_[at_]); ++count, ++at_) {
      nanos = nanos * 10 + (text_[at_] - '0');
    }
    for (; count < 9; ++count) nanos *= 10;
    fields_.nanos = {nanos, static_cast<int64_t>(begin)};
    return true;
  }

  bool read_am_pm(const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    const std::size_t begin = at_;
    for (const int64_t pm : {0, 1}) {
      if (matches_ignoring_case(pm == 0 ? "AM" : "PM")) {
        at_ += 2;
        fields_.pm = {pm, static_cast<int64_t>(begin)};
        return true;
      }
    }
    return fail_here(Error::Unknown_Name);
  }

  bool read_composite(const Directive& d) noexcept {
    const std::size_t length = composite_length(d.conversion);
    skip_padding(d, d.width > 0 && static_cast<std::size_t>(d.width) > length
                        ? static_cast<std::size_t>(d.width) - length
                        : 0);
    (void)read(detail::expansion(d.conversion));
    return error_ == Error::None;
  }

  bool read_directive(const Directive& d) noexcept {
    Read_Fields& f = fields_;
    const int32_t natural = natural_digits(d.conversion);
    const int32_t digits = d.width > natural ? d.width : natural;
    const auto number = [&](Field& field, int64_t low, int64_t high, Error range_error) {
      return read_number(field, digits, low, high, range_error);
    };
    switch (d.conversion) {
      case 'a':
      case 'A':
        return read_name(f.weekday, detail::FULL_WEEKDAY_NAMES, d);
      case 'b':
      case 'B':
      case 'h':
        if (!read_name(f.month, detail::FULL_MONTH_NAMES, d)) return false;
        ++f.month.value;
        return true;
      case 'C':
        return number(f.century, 0, 99, Error::Time_Out_Of_Range);
      case 'd':
      case 'e':
        return number(f.day, 1, 31, Error::Day_Out_Of_Range);
      case 'g':
        return number(f.iso_year_of_century, 0, 99, Error::Time_Out_Of_Range);
      case 'G':
        return number(f.iso_year, 0, 9999, Error::Time_Out_Of_Range);
      case 'H':
      case 'k':
        return number(f.hour, 0, 23, Error::Hour_Out_Of_Range);
      case 'I':
      case 'l':
        return number(f.hour_12, 1, 12, Error::Hour_Out_Of_Range);
      case 'j':
        return number(f.day_of_year, 1, 366, Error::Day_Of_Year_Out_Of_Range);
      case 'm':
        return number(f.month, 1, 12, Error::Month_Out_Of_Range);
      case 'M':
        return number(f.minute, 0, 59, Error::Minute_Out_Of_Range);
      case 'n':
      case 't':  // "%05t" writes four zeros before the tab
        skip_padding(d, d.width > 1 ? static_cast<std::size_t>(d.width) - 1 : 0);
        skip_spaces();
        return true;
      case 'N':
        return read_fraction(d);
      case 'p':
      case 'P':
        return read_am_pm(d);
      case 's':
        return read_epoch_seconds(d);
      case 'S':
        return number(f.second, 0, 59, Error::Second_Out_Of_Range);
      case 'u':
        if (!number(f.weekday, 1, 7, Error::Weekday_Out_Of_Range)) return false;
        f.weekday.value %= 7;
        return true;
      case 'w':
        return number(f.weekday, 0, 6, Error::Weekday_Out_Of_Range);
      case 'U':
        return number(f.sunday_week, 0, 53, Error::Week_Out_Of_Range);
      case 'W':
        return number(f.monday_week, 0, 53, Error::Week_Out_Of_Range);
      case 'V':
        return number(f.iso_week, 1, 53, Error::Week_Out_Of_Range);
      case 'y':
        return number(f.year_of_century, 0, 99, Error::Time_Out_Of_Range);
      case 'Y':
        return number(f.year, 0, 9999, Error::Time_Out_Of_Range);
      case 'z':
        return read_offset(d);
      case 'Z':
        read_zone_name(d);
        return true;
      case '%':
        skip_padding(d, d.width > 1 ? static_cast<std::size_t>(d.width) - 1 : 0);
        read_literal("%");
        return error_ == Error::None;
      default:
        return read_composite(d);
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Read_Fields fields_;
  Error error_ = Error::None;
  std::size_t error_at_ = 0;
};

// A resolved date, or the error and the text's byte at fault.
struct Date_Read {
  datetime::Date date;
  Error error;
  int64_t at;
};

int64_t calendar_year(const Read_Fields& f) noexcept {
  if (f.year.given()) return f.year.value;
  if (f.year_of_century.given()) {
    return f.century.given() ? f.century.value * 100 + f.year_of_century.value
                             : windowed_year(f.year_of_century.value);
  }
  return f.century.given() ? f.century.value * 100 : 1970;
}

int64_t days_in_year(int64_t year) noexcept {
  return datetime::is_leap_year(year) ? 366 : 365;
}

// The date from the month and day, else the day of the year, else the ISO week.
Date_Read resolve_date(const Read_Fields& f) noexcept {
  const int64_t year = calendar_year(f);
  if (f.month.given() || f.day.given()) {
    const int64_t month = f.month.given() ? f.month.value : 1;
    const int64_t day = f.day.given() ? f.day.value : 1;
    if (day > datetime::days_in_month(year, month)) {
      return {{}, Error::Day_Out_Of_Range, f.day.at};
    }
    return {{year, static_cast<int8_t>(month), static_cast<int8_t>(day)}, Error::None, 0};
  }
  if (f.day_of_year.given()) {
    if (f.day_of_year.value > days_in_year(year)) {
      return {{}, Error::Day_Of_Year_Out_Of_Range, f.day_of_year.at};
    }
    const datetime::Ordinal january_1 = datetime::unsafe_date_to_ordinal({year, 1, 1});
    return {datetime::unsafe_ordinal_to_date(january_1 + f.day_of_year.value - 1), Error::None, 0};
  }
  if (f.iso_year.given() || f.iso_year_of_century.given() || f.iso_week.given()) {
    const int64_t iso_year = f.iso_year.given() ? f.iso_year.value
                             : f.iso_year_of_century.given()
                                 ? windowed_year(f.iso_year_of_century.value)
                                 : year;
    // Monday unless a weekday is given; Sunday, 0 here, is day 7 of an ISO week.
    const int64_t weekday = !f.weekday.given() ? 1 : f.weekday.value == 0 ? 7 : f.weekday.value;
    const datetime::Date_Result date =
        datetime::iso_week_to_date(iso_year, f.iso_week.given() ? f.iso_week.value : 1, weekday);
    if (date.error != datetime::Calendar_Error::None) {
      return {{}, Error::Week_Out_Of_Range, f.iso_week.at};
    }
    return {date.date, Error::None, 0};
  }
  return {{year, 1, 1}, Error::None, 0};
}

// The first field given beside the date that disagrees with it; each is worked out only when
// the text gave it.
Date_Read check_date(const Read_Fields& f, datetime::Date date) noexcept {
  const bool weeks_given = f.sunday_week.given() || f.monday_week.given();
  if (!f.weekday.given() && !f.day_of_year.given() && !weeks_given && !f.iso_week.given() &&
      !f.iso_year.given() && !f.iso_year_of_century.given()) {
    return {date, Error::None, 0};
  }
  const auto weekday = static_cast<int64_t>(datetime::day_of_week(date).weekday) % 7;
  const int64_t day_of_year = datetime::day_of_year(date).day_of_year;
  if (f.weekday.given() && f.weekday.value != weekday) {
    return {date, Error::Weekday_Mismatch, f.weekday.at};
  }
  if (f.day_of_year.given() && f.day_of_year.value != day_of_year) {
    return {date, Error::Day_Of_Year_Mismatch, f.day_of_year.at};
  }
  const datetime::Iso_Week_Date iso = datetime::date_to_iso_week(date).week;
  if (f.iso_week.given() && f.iso_week.value != iso.week) {
    return {date, Error::Week_Mismatch, f.iso_week.at};
  }
  if (f.iso_year.given() && f.iso_year.value != iso.year) {
    return {date, Error::Week_Mismatch, f.iso_year.at};
  }
  if (f.iso_year_of_century.given() && f.iso_year_of_century.value != iso.year % 100) {
    return {date, Error::Week_Mismatch, f.iso_year_of_century.at};
  }
  const int64_t yday = day_of_year - 1;
  if (f.sunday_week.given() && f.sunday_week.value != (yday + 7 - weekday) / 7) {
    return {date, Error::Week_Mismatch, f.sunday_week.at};
  }
  if (f.monday_week.given() && f.monday_week.value != (yday + 7 - (weekday + 6) % 7) / 7) {
    return {date, Error::Week_Mismatch, f.monday_week.at};
  }
  return {date, Error::None, 0};
}

// The instant of whole seconds and nanoseconds since 1970, when Time holds it.
Read_Result instant(int64_t seconds, int64_t nanos, int32_t utc_offset, int64_t at) noexcept {
  const time::Time_Result t = time::unix_seconds_to_time(seconds, nanos);
  if (!t.ok) return {{}, 0, Error::Time_Out_Of_Range, at};
  return {t.time, utc_offset, Error::None, 0};
}

Read_Result resolve(const Read_Fields& f) noexcept {
  const auto utc_offset = static_cast<int32_t>(f.utc_offset.value);
  if (f.epoch_seconds.given()) {
    return instant(f.epoch_seconds.value, f.nanos.value, utc_offset, f.epoch_seconds.at);
  }
  Date_Read date = resolve_date(f);
  if (date.error == Error::None) date = check_date(f, date.date);
  if (date.error != Error::None) return {{}, 0, date.error, date.at};
  const int64_t hour =
      f.hour_12.given() ? f.hour_12.value % 12 + (f.pm.value == 1 ? 12 : 0) : f.hour.value;
  const int64_t days = datetime::unsafe_date_to_ordinal(date.date) - time::UNIX_EPOCH_ORDINAL;
  const int64_t second_of_day = hour * 3600 + f.minute.value * 60 + f.second.value;
  // The years read are 0..9999, whose seconds fit many times over.
  return instant(days * 86400 + second_of_day - utc_offset, f.nanos.value, utc_offset, 0);
}

}  // namespace

Read_Result read_pattern(std::string_view text, std::string_view pattern) noexcept {
  Reader reader{text};
  const detail::Pattern_Check check = reader.read(pattern);
  if (check.error != Error::None) {
    return {{}, 0, check.error, static_cast<int64_t>(check.position)};
  }
  if (reader.error() != Error::None || !reader.at_end()) {
    return {{}, 0, reader.error(), static_cast<int64_t>(reader.error_at())};
  }
  return resolve(reader.fields());
}

}  // namespace core::layout
