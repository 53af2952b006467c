// The pattern reader's last step, which its run-time walk and its compiled form share: the
// fields read resolved into one date, checked against each other, and the instant. The cursor
// that reads them is in pattern_read.hpp.
#include <cstdint>
#include <string_view>

#include "core/time/layout/layout.hpp"

namespace core::layout {
namespace {

using detail::Pattern_Fields;

// The year of a two-digit year, as POSIX reads it: 69..99 are 1969..1999, 00..68 2000..2068.
int64_t windowed_year(int64_t year_of_century) noexcept {
  return year_of_century < 69 ? 2000 + year_of_century : 1900 + year_of_century;
}

// A resolved date, or the error and the text's byte at fault.
struct Date_Read {
  datetime::Date date;
  Error error;
  int64_t at;
};

int64_t calendar_year(const Pattern_Fields& f) noexcept {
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
Date_Read resolve_date(const Pattern_Fields& f) noexcept {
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
Date_Read check_date(const Pattern_Fields& f, datetime::Date date) noexcept {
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

}  // namespace

namespace detail {

Read_Result resolve_pattern_fields(const Pattern_Fields& f) noexcept {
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

}  // namespace detail

Read_Result read_pattern(std::string_view text, std::string_view pattern) noexcept {
  detail::Pattern_Reader reader{text};
  const detail::Pattern_Check check = reader.read(pattern);
  if (check.error != Error::None) {
    return {{}, 0, check.error, static_cast<int64_t>(check.position)};
  }
  if (reader.error() != Error::None || !reader.at_end()) return reader.failure();
  return detail::resolve_pattern_fields(reader.fields());
}

}  // namespace core::layout
