#include "core/time/layout/fields.hpp"

namespace core::layout::detail {

namespace {

constexpr int64_t FIRST_LOCAL_YEAR = 1677;
constexpr int64_t LAST_LOCAL_YEAR = 2262;

constexpr Resolved failed(Error error, int64_t position) noexcept {
  return {{}, {error, position}};
}

// The instant of fields already checked, or false outside the range of Time. Second 60 counts
// as 59 here; the caller checks where it falls. Summed in 128 bits, since a local reading past
// either end of Time can name an instant within it once its offset is taken off.
time::Time_Result instant_of(const Read_Fields& f, int64_t second) noexcept {
  // No other year holds a local reading of an instant of Time, at any offset below a day.
  if (f.year.value < FIRST_LOCAL_YEAR || f.year.value > LAST_LOCAL_YEAR) return {};
  const datetime::Date date{f.year.value, static_cast<int8_t>(f.month.value),
                            static_cast<int8_t>(f.day.value)};
  const int64_t days = datetime::unsafe_date_to_ordinal(date) - time::UNIX_EPOCH_ORDINAL;
  const int64_t seconds =
      days * SECONDS_PER_DAY + f.hour.value * 3600 + f.minute.value * 60 + second - f.utc_offset;
  const __int128 nanos = __int128{seconds} * NANOS_PER_SECOND + f.nanos;
  if (nanos < INT64_MIN || nanos > INT64_MAX) return {};
  return {{static_cast<int64_t>(nanos)}, true};
}

// Whether `t` lies in the last second of a UTC day, where a leap second is inserted.
constexpr bool in_last_second_of_day(time::Time t) noexcept {
  const int64_t seconds = datetime::floor_div(t._nsec, NANOS_PER_SECOND);
  return seconds - datetime::floor_div(seconds, SECONDS_PER_DAY) * SECONDS_PER_DAY ==
         SECONDS_PER_DAY - 1;
}

}  // namespace

Resolved resolve(const Read_Fields& f) noexcept {
  if (f.month.value < 1 || f.month.value > 12) {
    return failed(Error::Month_Out_Of_Range, f.month.position);
  }
  if (f.day.value < 1 || f.day.value > datetime::days_in_month(f.year.value, f.month.value)) {
    return failed(Error::Day_Out_Of_Range, f.day.position);
  }
  if (f.hour.value > 23) return failed(Error::Hour_Out_Of_Range, f.hour.position);
  if (f.minute.value > 59) return failed(Error::Minute_Out_Of_Range, f.minute.position);
  const bool leap = f.leap_second_allowed && f.second.value == 60;
  if (f.second.value > 59 && !leap) return failed(Error::Second_Out_Of_Range, f.second.position);
  if (f.weekday.value != 0) {
    const datetime::Date date{f.year.value, static_cast<int8_t>(f.month.value),
                              static_cast<int8_t>(f.day.value)};
    const auto [weekday, error] = datetime::day_of_week(date);
    // A year beyond the calendar's is beyond Time's too.
    if (error != datetime::Calendar_Error::None) {
      return failed(Error::Time_Out_Of_Range, f.year.position);
    }
    if (weekday != datetime::Weekday{f.weekday.value}) {
      return failed(Error::Weekday_Mismatch, f.weekday.position);
    }
  }
  const auto [t, ok] = instant_of(f, leap ? 59 : f.second.value);
  if (!ok) return failed(Error::Time_Out_Of_Range, f.year.position);
  if (leap && !in_last_second_of_day(t)) {
    return failed(Error::Second_Out_Of_Range, f.second.position);
  }
  return {t, {Error::None, 0}};
}

void write_two(char* out, int64_t value) noexcept {
  time::detail::put_two_digits(out, static_cast<uint32_t>(value));
}

void write_four(char* out, int64_t value) noexcept {
  const auto digits = static_cast<uint32_t>(value);
  time::detail::put_two_digits(out, digits / 100);
  time::detail::put_two_digits(out + 2, digits % 100);
}

void write_clock(char* out, const Local_Fields& local) noexcept {
  write_two(out, local.hour);
  out[2] = ':';
  write_two(out + 3, local.minute);
  out[5] = ':';
  write_two(out + 6, local.second);
}

void write_day_date_clock(char* out, const Local_Fields& local) noexcept {
  const std::string_view weekday = WEEKDAYS_FROM_MONDAY
      [static_cast<std::size_t>(datetime::unsafe_ordinal_to_weekday(local.ordinal)) - 1];
  const std::string_view month = FULL_MONTH_NAMES[static_cast<std::size_t>(local.month) - 1];
  out[0] = weekday[0];
  out[1] = weekday[1];
  out[2] = weekday[2];
  out[3] = ',';
  out[4] = ' ';
  write_two(out + 5, local.day);
  out[7] = ' ';
  out[8] = month[0];
  out[9] = month[1];
  out[10] = month[2];
  out[11] = ' ';
  write_four(out + 12, local.year);
  out[16] = ' ';
  write_clock(out + 17, local);
}

}  // namespace core::layout::detail
