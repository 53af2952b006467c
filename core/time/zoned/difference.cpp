// The span between two zoned values, and a zoned value rounded.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/time/zoned/zoned.hpp"

namespace core::zoned {
namespace {

using civil::Rounding_Mode;
using civil::Unit;

// The length of a day on the wall clock, used only to carry a rounded time of day into the next
// date. Real days may be shorter or longer, so elapsed time must not be divided by it.
constexpr int64_t NANOS_PER_DAY = 86'400'000'000'000;

// The length of each time unit in nanoseconds, by its place in civil::Unit.
constexpr std::array<int64_t, 7> UNIT_NANOS{
    0, 1, 1'000, 1'000'000, 1'000'000'000, 60'000'000'000, 3'600'000'000'000};

// Works on __int128 because the difference of two int64_t instants can need 65 bits.
int sign_of(__int128 value) noexcept {
  return (value > 0) - (value < 0);
}

// Valid for Nanosecond to Hour only. Day and larger units have no fixed length in a zone and lie
// beyond the end of the table, so callers must branch on the unit first.
int64_t unit_nanos(Unit unit) noexcept {
  return UNIT_NANOS[static_cast<std::size_t>(unit)];
}

// Any unit takes an increment from 1 to a billion. For Hour and smaller, it must also be less than
// the unit's bound and divide it evenly, so that the steps meet the next larger unit: with a bound
// of 60, 15 passes while 7 and 60 are refused.
Error check_increment(Unit unit, int64_t increment) noexcept {
  if (increment < 1 || increment > 1'000'000'000) return Error::Invalid_Increment;
  if (unit <= Unit::Hour) {
    const int64_t bound = civil::increment_bound(unit);
    if (increment >= bound || bound % increment != 0) return Error::Invalid_Increment;
  }
  return Error::None;
}

// Exact time split into hours and smaller units, from `largest` down.
civil::Span balanced(__int128 nanos, Unit largest) noexcept {
  // Division truncates toward zero and the remainder keeps the sign, so no field has a sign
  // opposite to the whole. Minus 90 minutes from Hour down gives -1 hour and -30 minutes; from
  // Minute down it gives -90 minutes and leaves the hours 0. `largest` must be Hour or smaller,
  // since the table ends there.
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

// A difference's calendar fields, and its clock part split into hours and smaller units.
civil::Span with_dates(const civil::Relative_Span& difference) noexcept {
  // Starts at Hour whatever the largest unit was: days are counted on the calendar, and hours must
  // not be turned into days of 24 hours here.
  civil::Span span = balanced(difference.time, Unit::Hour);
  span.years = difference.date.years;
  span.months = difference.date.months;
  span.weeks = difference.date.weeks;
  span.days = difference.date.days;
  return span;
}

struct Relative_Span_Result {
  civil::Relative_Span span;
  Error error;
};

// The options after Auto has been resolved and the mode turned for `since`. The other fields may
// be used only when `error` is None.
struct Settings {
  Unit largest;
  Unit smallest;
  Rounding_Mode mode;
  int64_t increment;
  Error error;
};

// Auto for the smallest unit means Nanosecond; Auto for the largest means Hour, or the smallest
// unit if that is larger, so asking for whole days alone gives Day for both. The units are checked
// before the increment because check_increment looks up a bound by unit.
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
  // `since` rounds first and negates afterwards, so a mode that leans to one side has to be
  // mirrored. Rounding -1.5 up gives -1; the same comes from rounding 1.5 down to 1 and then
  // negating it.
  const Rounding_Mode mode = since ? civil::negated(options.rounding_mode) : options.rounding_mode;
  return {largest, smallest, mode, options.rounding_increment, error};
}

bool rounds(const Settings& settings) noexcept {
  return settings.smallest != Unit::Nanosecond || settings.increment != 1;
}

// Temporal's DifferenceZonedDateTime: whole days on the wall clock up to the day whose wall
// time, from the start's, does not pass the end; then the exact rest. The instants differ.
Relative_Span_Result calendar_difference(Zoned one, Zoned two, Unit largest) noexcept {
  // The caller has already dealt with equal instants. With a difference of 0 the sign below would
  // be -1.
  const __int128 exact = __int128{two.instant._nsec} - one.instant._nsec;
  const datetime::Date_Time start = local_time(one).date_time;
  const datetime::Date_Time end = local_time(two).date_time;
  // On the same date there are no whole days to count, and the exact time is the answer even if
  // the clocks change during that day.
  if (start.date == end.date) return {{{}, exact}, Error::None};
  const int sign = exact > 0 ? 1 : -1;
  const __int128 wall_time_gap = (__int128{end.time.hour} - start.time.hour) * 3'600'000'000'000 +
                                 (__int128{end.time.minute} - start.time.minute) * 60'000'000'000 +
                                 (__int128{end.time.second} - start.time.second) * 1'000'000'000 +
                                 (end.time.nano - start.time.nano);
  // If the end's time of day has not yet reached the start's, the last day is incomplete and is
  // left out from the beginning. From Monday 20:00 to Wednesday 08:00 the gap is -12 hours, so the
  // count stops at Tuesday 20:00: 1 day and 12 hours.
  int64_t correction = sign_of(wall_time_gap) == -sign ? 1 : 0;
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
    // A rest of the opposite sign means that `middle` lies past the end, so one more day is taken
    // back. This happens when the start's time falls in a gap: 02:30 on a day that skips from
    // 02:00 to 03:00 becomes 03:30, which is later than an end at 03:15 although 02:30 looked
    // earlier.
    if (sign_of(rest) != -sign) break;
  }
  const Unit date_largest = largest > Unit::Day ? largest : Unit::Day;
  const auto [dates, error] = civil::until(start.date, middle, {.largest_unit = date_largest});
  if (error != civil::Error::None) return {{}, Error::Out_Of_Range};
  return {{{dates.years, dates.months, dates.weeks, dates.days}, rest}, Error::None};
}

// Where the origin's wall clock lands after a calendar span, resolved as Compatible resolves:
// the line a zoned difference is rounded on.
struct Origin {
  const tz::Zone* zone;
  datetime::Date_Time wall;
};

// Has the form that civil::Timeline calls, with the origin passed as an untyped pointer that must
// point to an Origin. The whole span is added to the origin each time and not to an earlier
// landing, so one landing does not affect another. Zone errors become Out_Of_Range because a
// Landing carries a civil::Error.
civil::Landing land_in_zone(const void* origin, const civil::Date_Span& span) noexcept {
  const Origin& from = *static_cast<const Origin*>(origin);
  const civil::Date_Result date = civil::add(
      from.wall.date,
      {.years = span.years, .months = span.months, .weeks = span.weeks, .days = span.days});
  if (date.error != civil::Error::None) return {0, date.error};
  const Zoned_Result at = from_wall_clock(from.zone, {date.date, from.wall.time});
  if (at.error != Error::None) return {0, civil::Error::Out_Of_Range};
  return {at.zoned.instant._nsec, civil::Error::None};
}

// Temporal's NudgeToZonedTime: the clock part rounded within the real length of the day it
// lies in; a rounding that reaches the day's end takes the day, and the excess beyond it is
// rounded again.
civil::Nudge_Result nudge_to_zoned_time(int sign, const civil::Relative_Span& span,
                                        civil::Timeline timeline,
                                        const Settings& settings) noexcept {
  civil::Date_Span next_day = span.date;
  next_day.days += sign;  // the days between two instants of time::Time are few
  const civil::Landing start = timeline.land(timeline.origin, span.date);
  const civil::Landing end = timeline.land(timeline.origin, next_day);
  if (start.error != civil::Error::None || end.error != civil::Error::None) {
    return {{}, 0, false, civil::Error::Out_Of_Range};
  }
  const __int128 step = __int128{unit_nanos(settings.smallest)} * settings.increment;
  const __int128 rounded = civil::round_to_increment(span.time, step, settings.mode);
  // Both landings are instants, so their distance is the real length of the day. On a 23-hour day,
  // 22:45 rounded up to 23 hours leaves 0 beyond it and takes the day; on a 24-hour day the result
  // is 1 hour short and stays 23 hours.
  const __int128 beyond_day = rounded - (end.point - start.point);
  if (sign_of(beyond_day) == -sign) {
    return {{span.date, rounded}, start.point + rounded, false, civil::Error::None};
  }
  // The day's length need not be a multiple of the step. If 24 hours were reached on a day of 23
  // hours 30 minutes, 30 minutes are left over, and `mode` makes them 0 or 1 hour.
  const __int128 excess = civil::round_to_increment(beyond_day, step, settings.mode);
  return {{next_day, excess}, end.point + excess, true, civil::Error::None};
}

// Temporal's RoundRelativeDuration from the first value's wall clock: days, like the calendar
// units, by where the end lies between two landings; time units within the real day.
Span_Result round_difference(Zoned one, Zoned two, const civil::Relative_Span& difference,
                             const Settings& settings) noexcept {
  const int sign = two.instant._nsec > one.instant._nsec ? 1 : -1;
  const Origin origin{one.zone, local_time(one).date_time};
  // Holds the address of the local `origin`, so the timeline must not be kept beyond this
  // function.
  const civil::Timeline timeline{land_in_zone, &origin};
  civil::Nudge_Result nudged =
      settings.smallest >= Unit::Day
          ? civil::nudge_to_calendar_unit(sign, difference.date, two.instant._nsec, timeline,
                                          settings.smallest, settings.increment, settings.mode)
          : nudge_to_zoned_time(sign, difference, timeline, settings);
  nudged = civil::bubble(sign, nudged, timeline, settings.largest, settings.smallest);
  if (nudged.error != civil::Error::None) return {{}, Error::Out_Of_Range};
  return {with_dates(nudged.span), Error::None};
}

Span_Result difference(Zoned one, Zoned two, civil::Difference_Options options,
                       bool since) noexcept {
  const Settings settings = difference_settings(options, since);
  if (settings.error != Error::None) return {{}, settings.error};
  // With Hour or smaller as the largest unit the answer is exact elapsed time, so the two zones
  // may differ. Across a day of 23 hours this gives 23 hours, where a largest unit of Day would
  // give 1 day.
  if (settings.largest <= Unit::Hour) {
    const __int128 exact = __int128{two.instant._nsec} - one.instant._nsec;
    const __int128 step = __int128{unit_nanos(settings.smallest)} * settings.increment;
    return {balanced(civil::round_to_increment(exact, step, settings.mode), settings.largest),
            Error::None};
  }
  // Calendar units need one common wall clock. Zones are compared by name and not by address, so
  // the same zone loaded twice still matches.
  if (tz::name(one.zone) != tz::name(two.zone)) return {{}, Error::Different_Zones};
  if (one.instant == two.instant) return {{}, Error::None};
  const auto [exact, error] = calendar_difference(one, two, settings.largest);
  if (error != Error::None) return {{}, error};
  // A step of one nanosecond changes nothing, so the exact difference is returned without
  // computing any landings.
  if (!rounds(settings)) return {with_dates(exact), Error::None};
  return round_difference(one, two, exact, settings);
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
      start.zoned.instant._nsec +
      civil::round_to_increment(elapsed, static_cast<int64_t>(length.length), mode);
  // The start of the next day may lie beyond the last instant an int64_t can hold, so the sum is
  // made in 128 bits and checked before it is narrowed.
  if (rounded > INT64_MAX) return {{}, Error::Out_Of_Range};
  return {{time::Time{static_cast<int64_t>(rounded)}, zoned.zone}, Error::None};
}

}  // namespace

Span_Result until(Zoned one, Zoned two, civil::Difference_Options options) noexcept {
  return difference(one, two, options, false);
}

Span_Result since(Zoned one, Zoned two, civil::Difference_Options options) noexcept {
  // The arguments are not swapped: days and months are still counted from `one`, and only the
  // finished span is negated. Counting from `two` could give different calendar fields.
  const Span_Result result = difference(one, two, options, true);
  if (result.error != Error::None) return result;
  return {civil::negated(result.span), Error::None};
}

// Units up to Hour are rounded on the wall clock and the result is turned back into an instant;
// Day is rounded on elapsed time by round_to_day and takes no increment but 1.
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
  const __int128 rounded = civil::round_to_increment(nanos_of_day(local.date_time.time),
                                                     __int128{unit_nanos(unit)} * increment, mode);
  // Rounding up can reach a full 24 hours: 23:45 to the hour gives 24:00, so the quotient is 1,
  // the date moves on a day and the remainder below is 00:00.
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
  // The offset comes from the zone itself and is exact to the second, so it is marked as complete.
  fields.offset_has_seconds = true;
  return to_zoned(zoned.zone, fields, Offset_Policy::Prefer, Disambiguation::Compatible);
}

}  // namespace core::zoned
