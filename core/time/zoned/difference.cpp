// The span between two zoned values, and a zoned value rounded.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/time/zoned/zoned.hpp"

namespace core::zoned {
namespace {

using civil::Rounding_Mode;
using civil::Unit;

constexpr int64_t NANOS_PER_DAY = 86'400'000'000'000;

// The length of each time unit in nanoseconds, by its place in civil::Unit.
constexpr std::array<int64_t, 7> UNIT_NANOS{
    0, 1, 1'000, 1'000'000, 1'000'000'000, 60'000'000'000, 3'600'000'000'000};

int64_t unit_nanos(Unit unit) noexcept {
  return UNIT_NANOS[static_cast<std::size_t>(unit)];
}

// The exclusive bound of a time unit's increment: the next larger unit, in this unit.
int64_t increment_bound(Unit unit) noexcept {
  return unit == Unit::Hour
             ? 24
             : unit_nanos(static_cast<Unit>(static_cast<int>(unit) + 1)) / unit_nanos(unit);
}

Error check_increment(Unit unit, int64_t increment) noexcept {
  if (increment < 1 || increment > 1'000'000'000) return Error::Invalid_Increment;
  if (unit <= Unit::Hour) {
    const int64_t bound = increment_bound(unit);
    if (increment >= bound || bound % increment != 0) return Error::Invalid_Increment;
  }
  return Error::None;
}

Rounding_Mode turned(Rounding_Mode mode) noexcept {
  switch (mode) {
    case Rounding_Mode::Ceil:
      return Rounding_Mode::Floor;
    case Rounding_Mode::Floor:
      return Rounding_Mode::Ceil;
    case Rounding_Mode::Half_Ceil:
      return Rounding_Mode::Half_Floor;
    case Rounding_Mode::Half_Floor:
      return Rounding_Mode::Half_Ceil;
    default:
      return mode;
  }
}

// Temporal's RoundNumberToIncrement on an exact quantity: `value` to a multiple of `step`.
__int128 round_to_step(__int128 value, __int128 step, Rounding_Mode mode) noexcept {
  const bool negative = value < 0;
  const __int128 magnitude = negative ? -value : value;
  const __int128 lower = magnitude / step;
  const __int128 rest = magnitude % step;
  if (rest == 0) return value;
  // Toward +∞ on a positive value is away from zero, on a negative one toward it.
  const bool up_is_away = !negative;
  bool away = false;
  switch (mode) {
    case Rounding_Mode::Ceil:
      away = up_is_away;
      break;
    case Rounding_Mode::Floor:
      away = !up_is_away;
      break;
    case Rounding_Mode::Expand:
      away = true;
      break;
    case Rounding_Mode::Trunc:
      away = false;
      break;
    default: {
      const __int128 twice = rest * 2;
      if (twice != step) {
        away = twice > step;
      } else if (mode == Rounding_Mode::Half_Ceil) {
        away = up_is_away;
      } else if (mode == Rounding_Mode::Half_Floor) {
        away = !up_is_away;
      } else if (mode == Rounding_Mode::Half_Expand) {
        away = true;
      } else if (mode == Rounding_Mode::Half_Even) {
        away = lower % 2 != 0;
      }
    }
  }
  const __int128 rounded = (away ? lower + 1 : lower) * step;
  return negative ? -rounded : rounded;
}

// Exact time split into hours and smaller units, from `largest` down.
civil::Span balanced(__int128 nanos, Unit largest) noexcept {
  std::array<int64_t, 7> fields{};
  for (int unit = static_cast<int>(largest); unit >= static_cast<int>(Unit::Nanosecond); --unit) {
    const int64_t length = UNIT_NANOS[static_cast<std::size_t>(unit)];
    fields[static_cast<std::size_t>(unit)] = static_cast<int64_t>(nanos / length);
    nanos %= length;
  }
  return {.hours = fields[6],
          .minutes = fields[5],
          .seconds = fields[4],
          .milliseconds = fields[3],
          .microseconds = fields[2],
          .nanoseconds = fields[1]};
}

struct Settings {
  Unit largest;
  Unit smallest;
  Rounding_Mode mode;
  int64_t increment;
  Error error;
};

Settings difference_settings(civil::Difference_Options options, bool since) noexcept {
  const Unit smallest =
      options.smallest_unit == Unit::Auto ? Unit::Nanosecond : options.smallest_unit;
  const Unit largest = options.largest_unit != Unit::Auto ? options.largest_unit
                       : smallest > Unit::Hour            ? smallest
                                                          : Unit::Hour;
  Error error = Error::None;
  if (largest > Unit::Year || smallest > Unit::Year) {
    error = Error::Invalid_Unit;
  } else if (largest < smallest) {
    error = Error::Units_Out_Of_Order;
  } else if (options.rounding_mode > Rounding_Mode::Half_Even) {
    error = Error::Invalid_Rounding_Mode;
  } else {
    error = check_increment(smallest, options.rounding_increment);
  }
  const Rounding_Mode mode = since ? turned(options.rounding_mode) : options.rounding_mode;
  return {largest, smallest, mode, options.rounding_increment, error};
}

bool rounds(const Settings& settings) noexcept {
  return settings.smallest != Unit::Nanosecond || settings.increment != 1;
}

// Temporal's DifferenceZonedDateTime: whole days on the wall clock up to the day whose wall
// time, from the start's, does not pass the end; then the exact rest.
Span_Result calendar_difference(Zoned one, Zoned two, Unit largest) noexcept {
  const __int128 exact = __int128{two.instant._nsec} - one.instant._nsec;
  if (exact == 0) return {{}, Error::None};
  const datetime::Date_Time start = local_time(one).date_time;
  const datetime::Date_Time end = local_time(two).date_time;
  if (start.date == end.date) return {balanced(exact, Unit::Hour), Error::None};
  const int sign = exact > 0 ? 1 : -1;
  const __int128 wall_time_gap = (__int128{end.time.hour} - start.time.hour) * 3'600'000'000'000 +
                                 (__int128{end.time.minute} - start.time.minute) * 60'000'000'000 +
                                 (__int128{end.time.second} - start.time.second) * 1'000'000'000 +
                                 (end.time.nano - start.time.nano);
  int64_t correction = (wall_time_gap > 0 ? 1 : wall_time_gap < 0 ? -1 : 0) == -sign ? 1 : 0;
  const int64_t most = sign > 0 ? 2 : 1;
  datetime::Date middle{};
  __int128 rest = 0;
  for (; correction <= most; ++correction) {
    const civil::Date_Result date = civil::add(end.date, {.days = -correction * sign});
    if (date.error != civil::Error::None) return {{}, Error::Out_Of_Range};
    const Zoned_Result at = from_wall_clock(one.zone, {date.date, start.time});
    if (at.error != Error::None) return {{}, at.error};
    middle = date.date;
    rest = __int128{two.instant._nsec} - at.zoned.instant._nsec;
    if ((rest > 0 ? 1 : rest < 0 ? -1 : 0) != -sign) break;
  }
  const Unit date_largest = largest > Unit::Day ? largest : Unit::Day;
  const auto [dates, error] = civil::until(start.date, middle, {.largest_unit = date_largest});
  if (error != civil::Error::None) return {{}, Error::Out_Of_Range};
  civil::Span span = balanced(rest, Unit::Hour);
  span.years = dates.years;
  span.months = dates.months;
  span.weeks = dates.weeks;
  span.days = dates.days;
  return {span, Error::None};
}

Span_Result difference(Zoned one, Zoned two, civil::Difference_Options options,
                       bool since) noexcept {
  const Settings settings = difference_settings(options, since);
  if (settings.error != Error::None) return {{}, settings.error};
  if (settings.largest <= Unit::Hour) {
    const __int128 exact = __int128{two.instant._nsec} - one.instant._nsec;
    const __int128 step = __int128{unit_nanos(settings.smallest)} * settings.increment;
    return {balanced(round_to_step(exact, step, settings.mode), settings.largest), Error::None};
  }
  if (tz::name(one.zone) != tz::name(two.zone)) return {{}, Error::Different_Zones};
  if (rounds(settings)) return {{}, Error::Unsupported_Rounding};
  return calendar_difference(one, two, settings.largest);
}

__int128 nanos_of_day(datetime::Time_Of_Day time) noexcept {
  return __int128{time.hour} * 3'600'000'000'000 + __int128{time.minute} * 60'000'000'000 +
         __int128{time.second} * 1'000'000'000 + time.nano;
}

Zoned_Result round_to_day(Zoned zoned, Rounding_Mode mode) noexcept {
  const Zoned_Result start = start_of_day(zoned);
  const Day_Length_Result length = day_length(zoned);
  if (start.error != Error::None || length.error != Error::None) return {{}, Error::Out_Of_Range};
  const __int128 elapsed = __int128{zoned.instant._nsec} - start.zoned.instant._nsec;
  const __int128 rounded =
      start.zoned.instant._nsec + round_to_step(elapsed, static_cast<int64_t>(length.length), mode);
  if (rounded > INT64_MAX) return {{}, Error::Out_Of_Range};
  return {{time::Time{static_cast<int64_t>(rounded)}, zoned.zone}, Error::None};
}

}  // namespace

Span_Result until(Zoned one, Zoned two, civil::Difference_Options options) noexcept {
  return difference(one, two, options, false);
}

Span_Result since(Zoned one, Zoned two, civil::Difference_Options options) noexcept {
  const Span_Result result = difference(one, two, options, true);
  if (result.error != Error::None) return result;
  return {civil::negated(result.span), Error::None};
}

Zoned_Result round(Zoned zoned, Unit unit, int64_t increment, Rounding_Mode mode) noexcept {
  if (unit < Unit::Nanosecond || unit > Unit::Day) return {{}, Error::Invalid_Unit};
  if (mode > Rounding_Mode::Half_Even) return {{}, Error::Invalid_Rounding_Mode};
  if (unit == Unit::Day) {
    if (increment != 1) return {{}, Error::Invalid_Increment};
    return round_to_day(zoned, mode);
  }
  if (const Error error = check_increment(unit, increment); error != Error::None) {
    return {{}, error};
  }
  const tz::Local_Time local = local_time(zoned);
  const __int128 rounded = round_to_step(nanos_of_day(local.date_time.time),
                                         __int128{unit_nanos(unit)} * increment, mode);
  const civil::Date_Result date =
      civil::add(local.date_time.date, {.days = static_cast<int64_t>(rounded / NANOS_PER_DAY)});
  if (date.error != civil::Error::None) return {{}, Error::Out_Of_Range};
  const int64_t nanos = static_cast<int64_t>(rounded % NANOS_PER_DAY);
  Rfc9557_Fields fields{};
  fields.wall = {date.date,
                 {static_cast<int8_t>(nanos / 3'600'000'000'000),
                  static_cast<int8_t>(nanos / 60'000'000'000 % 60),
                  static_cast<int8_t>(nanos / 1'000'000'000 % 60),
                  static_cast<int32_t>(nanos % 1'000'000'000)}};
  // The value's own offset is kept where the zone still has it: rounding within the second
  // 01:00 of a fold stays in it.
  fields.utc_offset = local.utc_offset;
  fields.has_offset = true;
  fields.offset_has_seconds = true;
  return to_zoned(zoned.zone, fields, Offset_Policy::Prefer, Disambiguation::Compatible);
}

}  // namespace core::zoned
