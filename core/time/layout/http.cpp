// HTTP dates: IMF-fixdate written; IMF-fixdate, rfc850-date and asctime-date read.
#include <algorithm>
#include <string_view>

#include "core/time/layout/fields.hpp"
#include "core/time/layout/layout.hpp"

namespace core::layout {

namespace {

using detail::Field;
using detail::Read_Fields;
using detail::Reader;

constexpr std::size_t ABBREVIATED = 3;
// As a length for substr this keeps the full name, so Reader::name compares all of it.
constexpr std::size_t WHOLE = std::string_view::npos;

// Takes any two digits for each part, so 99 passes here; resolve checks the ranges once the whole
// text is read.
void read_clock(Reader& r, Read_Fields& f) noexcept {
  f.hour = r.digits(2);
  r.literal(":");
  f.minute = r.digits(2);
  r.literal(":");
  f.second = r.digits(2);
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
void read_imf_fixdate(Reader& r, Read_Fields& f) noexcept {
  f.weekday = r.name(detail::WEEKDAYS_FROM_MONDAY, ABBREVIATED);
  r.literal(", ");
  f.day = r.digits(2);
  r.literal(" ");
  f.month = r.name(detail::FULL_MONTH_NAMES, ABBREVIATED);
  r.literal(" ");
  f.year = r.digits(4);
  r.literal(" ");
  read_clock(r, f);
  r.literal(" GMT");
}

// The latest year ending in `two_digits` whose timestamp lies no more than 50 years after `now`,
// the fields compared as written: the year 50 years on first, then month, day and clock.
int64_t year_of_two_digits(int64_t two_digits, const Read_Fields& f, time::Time now) noexcept {
  // Offset 0 gives the fields of `now` in UTC, matching the GMT of the text.
  const detail::Local_Fields n = detail::local_fields(now, 0, {});
  const int64_t last_year = n.year + 50;
  // Steps back from the last year allowed to the nearest one with these digits. With `now` in 2026
  // the last year is 2076: 94 gives 2076 - 1982 % 100 = 1994, 76 gives 2076 itself, and 77 gives
  // 2076 - 99 = 1977.
  const int64_t year = last_year - datetime::divmod(last_year - two_digits, 100).remainder;
  const auto second_of_day = [](int64_t hour, int64_t minute, int64_t second) {
    return hour * 3600 + minute * 60 + second;
  };
  // The day and clock are still unchecked here but are only compared; resolve refuses bad ones
  // later. Equal fields count as not later, so exactly 50 years ahead is kept.
  const bool later_in_the_year = f.month.value != n.month ? f.month.value > n.month
                                 : f.day.value != n.day
                                     ? f.day.value > n.day
                                     : second_of_day(f.hour.value, f.minute.value, f.second.value) >
                                           second_of_day(n.hour, n.minute, n.second);
  // Only the last year can overshoot: on 17 Dec 2026, 18-Dec-76 means 1976 but 17-Dec-76 at the
  // same clock means 2076.
  return year == last_year && later_in_the_year ? year - 100 : year;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
void read_rfc850_date(Reader& r, Read_Fields& f, time::Time now) noexcept {
  f.weekday = r.name(detail::WEEKDAYS_FROM_MONDAY, WHOLE);
  r.literal(", ");
  f.day = r.digits(2);
  r.literal("-");
  f.month = r.name(detail::FULL_MONTH_NAMES, ABBREVIATED);
  r.literal("-");
  f.year = r.digits(2);
  r.literal(" ");
  read_clock(r, f);
  r.literal(" GMT");
  // Has to follow the clock, which the comparison uses. The field's position is kept, so a later
  // error still points at the two digits.
  if (r.ok()) f.year.value = year_of_two_digits(f.year.value, f, now);
}

// "Sun Nov  6 08:49:37 1994" or "Sun Nov 06 08:49:37 1994"
void read_asctime_date(Reader& r, Read_Fields& f) noexcept {
  f.weekday = r.name(detail::WEEKDAYS_FROM_MONDAY, ABBREVIATED);
  r.literal(" ");
  f.month = r.name(detail::FULL_MONTH_NAMES, ABBREVIATED);
  r.literal(" ");
  // The separator is already taken, so a second space here stands for the tens digit of a day
  // below 10.
  if (r.cursor.take(' ')) {
    f.day = r.digits(1);
    --f.day.position;  // the space is the day's first byte
  } else {
    f.day = r.digits(2);
  }
  r.literal(" ");
  read_clock(r, f);
  r.literal(" ");
  // This form names no zone; utc_offset stays 0 and the fields are read as UTC.
  f.year = r.digits(4);
}

constexpr Read_Result failed(detail::Failure failure) noexcept {
  return {{}, 0, failure.error, failure.position};
}

}  // namespace

Write_Result time_to_http_date(std::span<char> out, time::Time t) noexcept {
  constexpr auto length = static_cast<int64_t>(HTTP_DATE_LENGTH);
  // A short buffer is left untouched and the length needed is returned without an error, so
  // callers must compare it with their buffer's size.
  if (!detail::fits(out, HTTP_DATE_LENGTH)) return {length, Error::None, 0};
  char* p = out.data();
  detail::write_day_date_clock(p, detail::local_fields(t, 0, {}));
  const std::string_view gmt = " GMT";
  std::copy(gmt.begin(), gmt.end(), p + detail::DAY_DATE_CLOCK_LENGTH);
  return {length, Error::None, 0};
}

Read_Result parse_http_date(std::string_view text, time::Time now) noexcept {
  // The day name tells the form: three letters and a comma, three letters and a space, or more.
  const std::size_t name_length = detail::Cursor{text}.take_run(detail::is_letter).size();
  // '\0' stands for a text that ends with its first word. "Sun" alone then goes to the asctime
  // reader and fails with Missing_Text at 3.
  const char after_name = name_length < text.size() ? text[name_length] : '\0';
  Reader r{{text}};
  Read_Fields f{};
  f.leap_second_allowed = true;
  if (name_length == ABBREVIATED && after_name == ',') {
    read_imf_fixdate(r, f);
  } else if (name_length == ABBREVIATED) {
    read_asctime_date(r, f);
  } else {
    // Also takes what fits no form, such as an empty text or "Su, ", which then fails on the day
    // name at position 0.
    read_rfc850_date(r, f, now);
  }
  r.end();
  if (!r.ok()) return failed(r.failure);
  // Only now are ranges, weekday and leap second checked, as they need all fields and, for rfc850
  // dates, the full year. An accepted 23:59:60 gives the instant of 23:59:59.
  const detail::Resolved resolved = detail::resolve(f);
  if (resolved.failure.error != Error::None) return failed(resolved.failure);
  return {resolved.time, 0, Error::None, 0};
}

}  // namespace core::layout
