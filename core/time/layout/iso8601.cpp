// ISO 8601's calendar, week and ordinal dates, with and without a time, basic and extended.
#include <algorithm>
#include <array>
#include <string_view>

#include "core/time/layout/fields.hpp"
#include "core/time/layout/layout.hpp"

namespace core::layout {

namespace {

using detail::Field;
using detail::Read_Fields;
using detail::Reader;

constexpr int64_t MAX_OFFSET_MINUTES = 1439;
constexpr int FRACTION_DIGITS = 9;

enum class Format : uint8_t { Extended, Basic };

// Nanoseconds of one unit of a fraction's last place, for 1 to 9 digits.
constexpr std::array<int64_t, 10> PLACE_NANOS{0,     100000000, 10000000, 1000000, 100000,
                                              10000, 1000,      100,      10,      1};

// "Www-D" (extended) or "WwwD" (basic), the "W" taken.
void read_week_date(Reader& r, Read_Fields& f, Format format) noexcept {
  const Field week = r.digits(2);
  if (format == Format::Extended) r.literal("-");
  const Field weekday = r.digits(1);
  if (!r.ok()) return;
  if (week.value < 1 || week.value > (datetime::is_long_iso_year(f.year.value) ? 53 : 52)) {
    return r.fail(Error::Week_Out_Of_Range, week.position);
  }
  if (weekday.value < 1 || weekday.value > 7) {
    return r.fail(Error::Weekday_Out_Of_Range, weekday.position);
  }
  const datetime::Date date =
      datetime::iso_week_to_date(f.year.value, week.value, weekday.value).date;
  f.year.value = date.year;  // the week-numbering year may differ from the calendar's
  f.month = {date.month, week.position};
  f.day = {date.day, weekday.position};
}

// "DDD", in either format.
void read_ordinal_date(Reader& r, Read_Fields& f) noexcept {
  const Field day_of_year = r.digits(3);
  if (!r.ok()) return;
  const int64_t days_in_year = datetime::is_leap_year(f.year.value) ? 366 : 365;
  if (day_of_year.value < 1 || day_of_year.value > days_in_year) {
    return r.fail(Error::Day_Of_Year_Out_Of_Range, day_of_year.position);
  }
  const datetime::Ordinal first = datetime::unsafe_date_to_ordinal({f.year.value, 1, 1});
  const datetime::Date date = datetime::unsafe_ordinal_to_date(first + day_of_year.value - 1);
  f.month = {date.month, day_of_year.position};
  f.day = {date.day, day_of_year.position};
}

// "MM-DD" (extended) or "MMDD" (basic).
void read_calendar_date(Reader& r, Read_Fields& f, Format format) noexcept {
  f.month = r.digits(2);
  if (format == Format::Extended) r.literal("-");
  f.day = r.digits(2);
}

// The date in any of its forms; the separator after the year sets the format of the whole text.
Format read_date(Reader& r, Read_Fields& f) noexcept {
  f.year = r.digits(4);
  const Format format = r.cursor.take('-') ? Format::Extended : Format::Basic;
  if (!r.ok()) return format;
  if (r.cursor.take('W')) {
    read_week_date(r, f, format);
  } else if (detail::Cursor{r.cursor}.take_run(detail::is_digit).size() == 3) {
    read_ordinal_date(r, f);
  } else {
    read_calendar_date(r, f, format);
  }
  return format;
}

// The separator of the next part in `format`, or its absence: a digit for basic, ":" for
// extended. The other one is the formats mixed.
bool next_part(Reader& r, Format format) noexcept {
  if (!r.ok()) return false;
  const char c = r.cursor.peek();
  if (format == Format::Extended) {
    if (detail::is_digit(c)) r.fail(Error::Mixed_Format, r.cursor.position());
    return r.cursor.take(':');
  }
  if (c == ':') r.fail(Error::Mixed_Format, r.cursor.position());
  return detail::is_digit(c);
}

// ".d…" or ",d…", 1 to 9 digits, of a unit of `unit_seconds`; in nanoseconds.
int64_t read_fraction(Reader& r, int64_t unit_seconds) noexcept {
  if (!r.ok() || !(r.cursor.take('.') || r.cursor.take(','))) return 0;
  int64_t value = 0;
  int digits = 0;
  while (digits < FRACTION_DIGITS && detail::is_digit(r.cursor.peek())) {
    value = value * 10 + (r.cursor.text[r.cursor.at++] - '0');
    ++digits;
  }
  if (digits == 0) r.fail_here(Error::Expected_Digit);
  return value * PLACE_NANOS[static_cast<std::size_t>(digits)] * unit_seconds;
}

// "hh[:mm[:ss]]" or "hh[mm[ss]]", the last part perhaps with a fraction.
void read_time(Reader& r, Read_Fields& f, Format format) noexcept {
  f.hour = r.digits(2);
  int64_t unit_seconds = 3600;
  if (next_part(r, format)) {
    f.minute = r.digits(2);
    unit_seconds = 60;
    if (next_part(r, format)) {
      f.second = r.digits(2);
      unit_seconds = 1;
    }
  }
  f.nanos = read_fraction(r, unit_seconds);
}

// "Z", "±hh", "±hh:mm" (extended) or "±hhmm" (basic), or nothing: UTC.
void read_offset(Reader& r, Read_Fields& f, Format format) noexcept {
  if (!r.ok() || r.cursor.take('Z')) return;
  const int64_t position = r.cursor.position();
  const char sign = r.cursor.peek();
  if (sign != '+' && sign != '-') return;
  ++r.cursor.at;
  const int64_t hours = r.digits(2).value;
  const int64_t minutes = next_part(r, format) ? r.digits(2).value : 0;
  if (!r.ok()) return;
  if (hours > 23 || minutes > 59) return r.fail(Error::Zone_Out_Of_Range, position);
  const int64_t seconds = (hours * 60 + minutes) * 60;
  f.utc_offset = sign == '-' ? -seconds : seconds;
}

constexpr Read_Result failed(detail::Failure failure) noexcept {
  return {{}, 0, failure.error, failure.position};
}

// The date as asked, extended, at `out`; its length.
std::size_t write_date(char* out, const datetime::Date& date, Iso_Date_Form form) noexcept {
  switch (form) {
    case Iso_Date_Form::Week: {
      const datetime::Iso_Week_Date week = datetime::date_to_iso_week(date).week;
      detail::write_four(out, week.year);
      out[4] = '-';
      out[5] = 'W';
      detail::write_two(out + 6, week.week);
      out[8] = '-';
      out[9] = static_cast<char>('0' + static_cast<int64_t>(week.weekday));
      return 10;
    }
    case Iso_Date_Form::Ordinal: {
      const int64_t day = datetime::day_of_year(date).day_of_year;
      detail::write_four(out, date.year);
      out[4] = '-';
      out[5] = static_cast<char>('0' + day / 100);
      detail::write_two(out + 6, day % 100);
      return 8;
    }
    case Iso_Date_Form::Calendar:
      break;
  }
  detail::write_four(out, date.year);
  out[4] = '-';
  detail::write_two(out + 5, date.month);
  out[7] = '-';
  detail::write_two(out + 8, date.day);
  return 10;
}

// ".d…" without the trailing zeros, nothing for none; its length.
std::size_t write_fraction(char* out, int64_t nanos) noexcept {
  if (nanos == 0) return 0;
  out[0] = '.';
  std::size_t length = FRACTION_DIGITS;
  while (nanos % 10 == 0) {
    nanos /= 10;
    --length;
  }
  for (std::size_t i = length; i > 0; --i, nanos /= 10)
    out[i] = static_cast<char>('0' + nanos % 10);
  return length + 1;
}

// "Z" or "±hh:mm"; its length.
std::size_t write_offset(char* out, int64_t utc_offset) noexcept {
  if (utc_offset == 0) {
    out[0] = 'Z';
    return 1;
  }
  const int64_t magnitude = utc_offset < 0 ? -utc_offset : utc_offset;
  out[0] = utc_offset < 0 ? '-' : '+';
  detail::write_two(out + 1, magnitude / 60);
  out[3] = ':';
  detail::write_two(out + 4, magnitude % 60);
  return 6;
}

}  // namespace

Write_Result time_to_iso8601(std::span<char> out, time::Time t, int64_t utc_offset,
                             Iso_Date_Form form) noexcept {
  if (utc_offset < -MAX_OFFSET_MINUTES || utc_offset > MAX_OFFSET_MINUTES) {
    return {0, Error::Offset_Out_Of_Range, 0};
  }
  const detail::Local_Fields local =
      detail::local_fields(t, static_cast<int32_t>(utc_offset * 60), {});
  std::array<char, ISO8601_MAX_LENGTH> text{};
  const datetime::Date date{local.year, static_cast<int8_t>(local.month),
                            static_cast<int8_t>(local.day)};
  std::size_t length = write_date(text.data(), date, form);
  text[length++] = 'T';
  detail::write_clock(text.data() + length, local);
  length += 8;
  length += write_fraction(text.data() + length, local.nanos);
  length += write_offset(text.data() + length, utc_offset);
  if (detail::fits(out, length)) std::copy_n(text.begin(), length, out.begin());
  return {static_cast<int64_t>(length), Error::None, 0};
}

Read_Result parse_iso8601(std::string_view text) noexcept {
  Reader r{{text}};
  Read_Fields f{};
  const Format format = read_date(r, f);
  if (r.ok() && (r.cursor.take('T') || r.cursor.take(' '))) {
    read_time(r, f, format);
    read_offset(r, f, format);
  }
  r.end();
  if (!r.ok()) return failed(r.failure);
  const detail::Resolved resolved = detail::resolve(f);
  if (resolved.failure.error != Error::None) return failed(resolved.failure);
  return {resolved.time, static_cast<int32_t>(f.utc_offset), Error::None, 0};
}

}  // namespace core::layout
