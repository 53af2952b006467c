// Date-times plus spans, and the differences of dates and date-times with their rounding:
// Temporal's AddDurationToDateTime, DifferenceISODateTime and RoundRelativeDuration with its
// nudges and bubbling, for the ISO calendar and no time zone, where a day is 24 hours.
//
// Every instant of a date-time is a position on one line of nanoseconds, the ordinal's days of
// 24 hours plus the clock: below 2^63 · 8.64·10^13 < 2^110 in magnitude, so that differences,
// doubled differences and rounding steps all stay exact in 128 bits.
#include <limits>

#include "core/time/civil/civil.hpp"

namespace core::civil {
namespace {

using detail::NS_PER_DAY;
using detail::Settings;

constexpr int64_t NS_PER_SECOND = 1'000'000'000;

int sign_of(__int128 value) {
  return (value > 0) - (value < 0);
}

int sign_of(const Relative_Span& duration) {
  for (const int64_t field :
       {duration.date.years, duration.date.months, duration.date.weeks, duration.date.days}) {
    if (field != 0) return field < 0 ? -1 : 1;
  }
  return sign_of(duration.time);
}

__int128 magnitude(__int128 value) {
  return value < 0 ? -value : value;
}

// Temporal's time of day: the datetime package's, without its nano of 10^9.
bool is_valid_time(Time_Of_Day time) {
  return datetime::validate_time(time) == datetime::Calendar_Error::None &&
         time.nano < NS_PER_SECOND;
}

int64_t nanosecond_of_day(Time_Of_Day time) {
  return (int64_t{time.hour} * 3600 + int64_t{time.minute} * 60 + time.second) * NS_PER_SECOND +
         time.nano;
}

Time_Of_Day clock_of(int64_t nanosecond_of_day) {  // [0, NS_PER_DAY)
  const int64_t second = nanosecond_of_day / NS_PER_SECOND;
  return {static_cast<int8_t>(second / 3600), static_cast<int8_t>(second / 60 % 60),
          static_cast<int8_t>(second % 60),
          static_cast<int32_t>(nanosecond_of_day % NS_PER_SECOND)};
}

__int128 position(Date date, int64_t nanosecond_of_day) {
  return __int128{datetime::unsafe_date_to_ordinal(date)} * NS_PER_DAY + nanosecond_of_day;
}

// Where a date-time plus the calendar span lands, its clock kept, on days of 24 hours.
Landing land_on_wall_clock(const void* origin, const Date_Span& span) noexcept {
  const Date_Time& from = *static_cast<const Date_Time*>(origin);
  const Date_Result moved =
      detail::add_to_date(from.date, span.years, span.months, __int128{span.weeks} * 7 + span.days,
                          Overflow::Constrain);
  if (moved.error != Error::None) return {0, moved.error};
  return {position(moved.date, nanosecond_of_day(from.time)), Error::None};
}

// ---------------------------------------------------------------------------------------------
// Rounding a number to a multiple of an increment
// ---------------------------------------------------------------------------------------------

// The nine modes seen on a magnitude: toward zero, toward infinity, or the nearer with a tie
// broken toward zero, toward infinity or to the even multiple.
enum class Direction : uint8_t { Zero, Infinity, Half_Zero, Half_Infinity, Half_Even };

Direction direction_of(Rounding_Mode mode, bool negative) {
  switch (mode) {
    case Rounding_Mode::Ceil:
      return negative ? Direction::Zero : Direction::Infinity;
    case Rounding_Mode::Floor:
      return negative ? Direction::Infinity : Direction::Zero;
    case Rounding_Mode::Expand:
      return Direction::Infinity;
    case Rounding_Mode::Trunc:
      return Direction::Zero;
    case Rounding_Mode::Half_Ceil:
      return negative ? Direction::Half_Zero : Direction::Half_Infinity;
    case Rounding_Mode::Half_Floor:
      return negative ? Direction::Half_Infinity : Direction::Half_Zero;
    case Rounding_Mode::Half_Expand:
      return Direction::Half_Infinity;
    case Rounding_Mode::Half_Trunc:
      return Direction::Half_Zero;
    case Rounding_Mode::Half_Even:
      break;
  }
  return Direction::Half_Even;
}

// Whether a magnitude `progress / whole` of the way from the lower multiple (whose count of
// increments is even or odd) to the upper one rounds to the upper. 0 ≤ progress < whole.
bool rounds_up(Direction direction, __int128 progress, __int128 whole, bool lower_is_even) {
  if (progress == 0) return false;
  switch (direction) {
    case Direction::Zero:
      return false;
    case Direction::Infinity:
      return true;
    default:
      break;
  }
  const __int128 twice = 2 * progress;
  if (twice != whole) return twice > whole;
  if (direction == Direction::Half_Even) return !lower_is_even;
  return direction == Direction::Half_Infinity;
}

// ---------------------------------------------------------------------------------------------
// RoundRelativeDuration
// ---------------------------------------------------------------------------------------------

int64_t count_of(const Date_Span& span, Unit unit) {
  switch (unit) {
    case Unit::Year:
      return span.years;
    case Unit::Month:
      return span.months;
    case Unit::Week:
      return span.weeks;
    default:
      return span.days;
  }
}

// The calendar part truncated at `unit` (smaller fields zero), with the unit set to `count`.
Date_Span truncated_at(const Date_Span& span, Unit unit, int64_t count) {
  switch (unit) {
    case Unit::Year:
      return {count, 0, 0, 0};
    case Unit::Month:
      return {span.years, count, 0, 0};
    case Unit::Week:
      return {span.years, span.months, count, 0};
    default:
      return {span.years, span.months, span.weeks, count};
  }
}

int64_t nanoseconds_per(Unit unit) {
  switch (unit) {
    case Unit::Day:
      return NS_PER_DAY;
    case Unit::Hour:
      return 3'600'000'000'000;
    case Unit::Minute:
      return 60'000'000'000;
    case Unit::Second:
      return NS_PER_SECOND;
    case Unit::Millisecond:
      return 1'000'000;
    case Unit::Microsecond:
      return 1'000;
    default:
      return 1;
  }
}

// NudgeToDayOrTime: days as 24 hours, the whole rounded in nanoseconds; the days split off
// again when the largest unit is a calendar one.
Nudge_Result nudge_to_day_or_time(const Relative_Span& duration, __int128 destination,
                                  const Settings& settings) {
  const __int128 total = __int128{duration.date.days} * NS_PER_DAY + duration.time;
  const __int128 step = __int128{nanoseconds_per(settings.smallest)} * settings.increment;
  const __int128 rounded = round_to_increment(total, step, settings.mode);
  const __int128 day_delta = rounded / NS_PER_DAY - total / NS_PER_DAY;
  const bool expanded = sign_of(day_delta) == sign_of(total);
  Relative_Span result{duration.date, rounded};
  result.date.days = 0;
  if (settings.largest >= Unit::Day) {
    const __int128 days = rounded / NS_PER_DAY;
    if (!detail::fits_field(days)) return {{}, 0, false, Error::Out_Of_Range};
    result.date.days = static_cast<int64_t>(days);
    result.time = rounded - days * NS_PER_DAY;
  }
  return {result, destination + (rounded - total), expanded, Error::None};
}

// TemporalDurationFromInternal: the clock part balanced into days of 24 hours when the largest
// unit is a calendar unit or days, otherwise into the largest unit, and down to nanoseconds.
Span_Result to_span(const Relative_Span& duration, Unit largest) {
  constexpr Unit units[] = {Unit::Day,         Unit::Hour,        Unit::Minute,    Unit::Second,
                            Unit::Millisecond, Unit::Microsecond, Unit::Nanosecond};
  const Unit top = largest > Unit::Day ? Unit::Day : largest;
  __int128 rest = magnitude(duration.time);
  __int128 fields[7] = {duration.date.days};
  for (std::size_t i = 0; i < 7; ++i) {
    if (units[i] > top) continue;
    const __int128 count = rest / nanoseconds_per(units[i]);
    rest -= count * nanoseconds_per(units[i]);
    fields[i] += duration.time < 0 ? -count : count;
    if (!detail::fits_field(fields[i])) return {{}, Error::Out_Of_Range};
  }
  const auto field = [&fields](std::size_t i) { return static_cast<int64_t>(fields[i]); };
  return {{duration.date.years, duration.date.months, duration.date.weeks, field(0), field(1),
           field(2), field(3), field(4), field(5), field(6)},
          Error::None};
}

Span_Result round_relative(const Relative_Span& duration, __int128 destination, Date_Time origin,
                           const Settings& settings) {
  const int sign = sign_of(duration) < 0 ? -1 : 1;
  const Timeline timeline{land_on_wall_clock, &origin};
  Nudge_Result nudged =
      settings.smallest >= Unit::Week
          ? nudge_to_calendar_unit(sign, duration.date, destination, timeline, settings.smallest,
                                   settings.increment, settings.mode)
          : nudge_to_day_or_time(duration, destination, settings);
  nudged = bubble(sign, nudged, timeline, settings.largest, settings.smallest);
  if (nudged.error != Error::None) return {{}, nudged.error};
  return to_span(nudged.span, settings.largest);
}

// ---------------------------------------------------------------------------------------------
// Differences of date-times
// ---------------------------------------------------------------------------------------------

Error validate_date_time(Date_Time date_time) {
  if (!datetime::is_valid_date(date_time.date)) {
    return Error::Invalid_Date;
  }
  return is_valid_time(date_time.time) ? Error::None : Error::Invalid_Time;
}

// DifferenceISODateTime: when the clocks point against the dates, the later date steps one day
// back toward the earlier and the clock difference gains the day.
// DifferencePlainDateTimeWithRounding, for valid date-times and settings.
Span_Result difference_with(Date_Time one, Date_Time two, const Settings& settings) {
  if (one == two) return {{}, Error::None};

  const int64_t one_clock = nanosecond_of_day(one.time);
  const int64_t two_clock = nanosecond_of_day(two.time);
  __int128 time = two_clock - one_clock;
  const datetime::Ordinal two_ordinal = datetime::unsafe_date_to_ordinal(two.date);
  const int date_sign = sign_of(__int128{two_ordinal} - datetime::unsafe_date_to_ordinal(one.date));
  Date adjusted = two.date;
  if (date_sign != 0 && sign_of(time) == -date_sign) {
    adjusted = datetime::unsafe_ordinal_to_date(two_ordinal - date_sign);
    time += __int128{date_sign} * NS_PER_DAY;
  }
  const Unit date_largest = settings.largest > Unit::Day ? settings.largest : Unit::Day;
  const auto [date_span, until_error] = detail::date_until(one.date, adjusted, date_largest);
  if (until_error != Error::None) return {{}, until_error};
  Relative_Span duration{date_span, time};
  if (settings.largest < Unit::Day) {
    duration.time += __int128{duration.date.days} * NS_PER_DAY;
    duration.date.days = 0;
  }
  if (settings.smallest == Unit::Nanosecond && settings.increment == 1) {
    return to_span(duration, settings.largest);
  }
  return round_relative(duration, position(two.date, two_clock), one, settings);
}

Span_Result date_time_difference(Date_Time one, Date_Time two, Difference_Options options,
                                 bool since) {
  for (const Date_Time value : {one, two}) {
    if (const Error error = validate_date_time(value); error != Error::None) return {{}, error};
  }
  const auto [settings, error] = detail::difference_settings(options, since, Unit::Nanosecond);
  if (error != Error::None) return {{}, error};
  return difference_with(one, two, settings);
}

// ---------------------------------------------------------------------------------------------
// Rounding a span
// ---------------------------------------------------------------------------------------------

// The largest non-zero unit of the span; nanoseconds for a zero span.
Unit largest_unit_of(const Span& span) {
  const int64_t fields[] = {span.years,   span.months,       span.weeks,
                            span.days,    span.hours,        span.minutes,
                            span.seconds, span.milliseconds, span.microseconds};
  for (std::size_t i = 0; i < 9; ++i) {
    if (fields[i] != 0) return static_cast<Unit>(static_cast<std::size_t>(Unit::Year) - i);
  }
  return Unit::Nanosecond;
}

// The options of Temporal's Duration.prototype.round, resolved against the span.
detail::Settings_Result round_settings(const Span& span, Round_Options options) {
  if (options.largest_unit == Unit::Auto && options.smallest_unit == Unit::Auto) {
    return {{}, Error::Invalid_Unit};
  }
  if (options.largest_unit > Unit::Year || options.smallest_unit > Unit::Year) {
    return {{}, Error::Invalid_Unit};
  }
  if (options.rounding_increment < 1 || options.rounding_increment > 1'000'000'000) {
    return {{}, Error::Invalid_Increment};
  }
  if (options.rounding_mode > Rounding_Mode::Half_Even) return {{}, Error::Invalid_Rounding_Mode};
  const Unit smallest =
      options.smallest_unit == Unit::Auto ? Unit::Nanosecond : options.smallest_unit;
  const Unit existing = largest_unit_of(span);
  const Unit fallback = existing > smallest ? existing : smallest;
  const Unit largest = options.largest_unit == Unit::Auto ? fallback : options.largest_unit;
  if (largest < smallest) return {{}, Error::Units_Out_Of_Order};
  const int64_t bound = increment_bound(smallest);
  if (bound != 0 &&
      (options.rounding_increment >= bound || bound % options.rounding_increment != 0)) {
    return {{}, Error::Invalid_Increment};
  }
  // A calendar increment leaves nothing to carry into a larger unit only when it is the largest.
  if (options.rounding_increment > 1 && smallest >= Unit::Day && largest != smallest) {
    return {{}, Error::Invalid_Increment};
  }
  return {{largest, smallest, options.rounding_mode, options.rounding_increment}, Error::None};
}

}  // namespace

Int128 round_to_increment(Int128 value, Int128 step, Rounding_Mode mode) noexcept {
  const bool negative = value < 0;
  const __int128 quotient = magnitude(value) / step;
  const __int128 remainder = magnitude(value) % step;
  const bool up = rounds_up(direction_of(mode, negative), remainder, step, quotient % 2 == 0);
  const __int128 rounded = (quotient + up) * step;
  return negative ? -rounded : rounded;
}

// The unit's count truncated to the increment, r1, and the next multiple in the duration's
// direction, r2, land at two points; where the destination lies between them decides, exactly
// as a ratio of nanoseconds.
Nudge_Result nudge_to_calendar_unit(int sign, const Date_Span& span, Int128 destination,
                                    Timeline timeline, Unit unit, int64_t increment,
                                    Rounding_Mode mode) noexcept {
  // Weeks also count the whole weeks of the days left after the years and months.
  const int64_t count = unit == Unit::Week ? span.weeks + span.days / 7 : count_of(span, unit);
  int64_t lower = count - count % increment;
  int64_t upper = 0;
  Landing start{};
  Landing end{};
  // The window moves on by one increment when the destination lies beyond its end: the end
  // was clamped to a month's end that the origin's clock has passed.
  for (int window = 0; window < 2; ++window) {
    if (__builtin_add_overflow(lower, sign * increment, &upper)) {
      return {{}, 0, false, Error::Out_Of_Range};
    }
    start = timeline.land(timeline.origin, truncated_at(span, unit, lower));
    end = timeline.land(timeline.origin, truncated_at(span, unit, upper));
    if (start.error != Error::None) return {{}, 0, false, start.error};
    if (end.error != Error::None) return {{}, 0, false, end.error};
    if (sign_of(destination - end.point) != sign) break;
    lower = upper;
  }
  const __int128 progress = magnitude(destination - start.point);
  const __int128 whole = magnitude(end.point - start.point);
  const bool lower_is_even = (lower / increment) % 2 == 0;
  const bool up =
      progress == whole || rounds_up(direction_of(mode, sign < 0), progress, whole, lower_is_even);
  return {{truncated_at(span, unit, up ? upper : lower), 0},
          up ? end.point : start.point,
          up,
          Error::None};
}

// A rounding that reached a whole unit may reach a whole larger one. A candidate that lands
// beyond the timeline's range lies beyond the rounded end, which is within it.
Nudge_Result bubble(int sign, Nudge_Result nudged, Timeline timeline, Unit largest,
                    Unit smallest) noexcept {
  if (nudged.error != Error::None || !nudged.expanded || smallest == Unit::Week) return nudged;
  const Unit from = smallest > Unit::Day ? smallest : Unit::Day;
  for (auto unit = static_cast<Unit>(static_cast<uint8_t>(from) + 1); unit <= largest;
       unit = static_cast<Unit>(static_cast<uint8_t>(unit) + 1)) {
    if (unit == Unit::Week && largest != Unit::Week) continue;
    const int64_t count = count_of(nudged.span.date, unit);
    const Date_Span candidate = truncated_at(nudged.span.date, unit, count + sign);
    const Landing end = timeline.land(timeline.origin, candidate);
    if (end.error != Error::None || sign_of(nudged.end - end.point) == -sign) break;
    nudged.span = {candidate, 0};
  }
  return nudged;
}

Span_Result detail::round_date_difference(Date one, Date two, Date_Span span,
                                          Settings settings) noexcept {
  if (one == two) return {{}, Error::None};
  return round_relative({span, 0}, position(two, 0), {one, {}}, settings);
}

Date_Time_Result add(Date_Time date_time, const Span& span, Overflow overflow) noexcept {
  if (const Error error = validate_date_time(date_time); error != Error::None) return {{}, error};
  if (const Error error = validate_span(span); error != Error::None) return {{}, error};
  // The clock moves first and carries whole days, toward the past for a negative total.
  const __int128 clock = nanosecond_of_day(date_time.time) + detail::time_nanoseconds(span);
  __int128 carried_days = clock / NS_PER_DAY;
  __int128 new_clock = clock % NS_PER_DAY;
  if (new_clock < 0) {
    --carried_days;
    new_clock += NS_PER_DAY;
  }
  const __int128 days = __int128{span.weeks} * 7 + span.days + carried_days;
  const auto [date, error] =
      detail::add_to_date(date_time.date, span.years, span.months, days, overflow);
  if (error != Error::None) return {{}, error};
  return {{date, clock_of(static_cast<int64_t>(new_clock))}, Error::None};
}

Date_Time_Result subtract(Date_Time date_time, const Span& span, Overflow overflow) noexcept {
  if (const Error error = validate_span(span); error != Error::None) return {{}, error};
  return add(date_time, negated(span), overflow);
}

Span_Result until(Date_Time one, Date_Time two, Difference_Options options) noexcept {
  return date_time_difference(one, two, options, false);
}

Span_Result since(Date_Time one, Date_Time two, Difference_Options options) noexcept {
  const Span_Result result = date_time_difference(one, two, options, true);
  if (result.error != Error::None) return result;
  return {negated(result.span), Error::None};
}

Span_Result round(const Span& span, Round_Options options, Date relative_to) noexcept {
  if (const Error error = validate_span(span); error != Error::None) return {{}, error};
  const Date_Time midnight{relative_to, {}};
  if (const Error error = validate_date_time(midnight); error != Error::None) return {{}, error};
  const auto [settings, error] = round_settings(span, options);
  if (error != Error::None) return {{}, error};
  const Date_Time_Result target = add(midnight, span);
  if (target.error != Error::None) return {{}, target.error};
  return difference_with(midnight, target.date_time, settings);
}

Span_Result round(const Span& span, Round_Options options) noexcept {
  if (const Error error = validate_span(span); error != Error::None) return {{}, error};
  const auto [settings, error] = round_settings(span, options);
  if (error != Error::None) return {{}, error};
  if (span.years != 0 || span.months != 0 || span.weeks != 0 || settings.largest > Unit::Day) {
    return {{}, Error::Relative_To_Required};
  }
  // Days are 24 hours: the whole is one count of nanoseconds, below 2^110.
  const __int128 total = __int128{span.days} * NS_PER_DAY + detail::time_nanoseconds(span);
  const __int128 step = __int128{nanoseconds_per(settings.smallest)} * settings.increment;
  return to_span({{}, round_to_increment(total, step, settings.mode)}, settings.largest);
}

}  // namespace core::civil
