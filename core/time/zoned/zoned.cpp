// The wall clock, arithmetic, days and transitions of a zoned value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/time/zoned/zoned.hpp"

namespace core::zoned {
namespace {

// The range of time::Time, whose nanoseconds are an int64_t: roughly 292 years either side of
// zero.
constexpr int64_t MIN_NANOS = std::numeric_limits<int64_t>::min();
constexpr int64_t MAX_NANOS = std::numeric_limits<int64_t>::max();
// A nominal day, used only as the first window of the transition searches. A real day's length
// comes from day_length.
constexpr int64_t NANOS_PER_DAY = 86'400'000'000'000;

bool fits_time(__int128 nanos) noexcept {
  return nanos >= MIN_NANOS && nanos <= MAX_NANOS;
}

// The hours and smaller units of a span in nanoseconds, exact: each field is below 2^63 and the
// largest factor below 2^42.
__int128 clock_nanoseconds(const civil::Span& span) noexcept {
  // Each field is widened before it is multiplied: in 64 bits, about 2.6 million hours would
  // already overflow.
  return __int128{span.hours} * 3'600'000'000'000 + __int128{span.minutes} * 60'000'000'000 +
         __int128{span.seconds} * 1'000'000'000 + __int128{span.milliseconds} * 1'000'000 +
         __int128{span.microseconds} * 1'000 + span.nanoseconds;
}

// Several civil errors share one result here. Whatever is not listed, civil's own range error
// included, becomes Out_Of_Range.
Error from_civil(civil::Error error) noexcept {
  switch (error) {
    case civil::Error::None:
      return Error::None;
    case civil::Error::Mixed_Signs:
    case civil::Error::Field_Out_Of_Range:
      return Error::Invalid_Span;
    case civil::Error::Nonexistent_Date:
      return Error::Nonexistent_Date;
    case civil::Error::Invalid_Date:
    case civil::Error::Invalid_Time:
      return Error::Invalid_Date_Time;
    default:
      return Error::Out_Of_Range;
  }
}

bool is_valid(datetime::Date_Time wall) noexcept {
  return datetime::is_valid_date(wall.date) &&
         datetime::validate_time(wall.time) == datetime::Calendar_Error::None &&
         wall.time.nano < 1'000'000'000;
}

// A transition counts when the offset changes at it; the abbreviation or the daylight flag alone
// changing is no change of the wall clock.
bool changes_offset(const tz::Zone* zone, const tz::Transition& transition) noexcept {
  const int64_t at = transition.at._nsec;
  // Compares the offset one nanosecond before the transition with the one it brings in. The
  // minimum is ruled out first because `at - 1` would overflow there.
  return at != MIN_NANOS &&
         tz::offset_at(zone, time::Time{at - 1}).utc_offset != transition.utc_offset;
}

int64_t saturating_add(int64_t a, int64_t b) noexcept {
  int64_t sum = 0;
  // A sum overflows only when both operands have the same sign, so the sign of `b` tells which end
  // to stop at.
  return __builtin_add_overflow(a, b, &sum) ? (b > 0 ? MAX_NANOS : MIN_NANOS) : sum;
}

}  // namespace

tz::Local_Time local_time(Zoned zoned) noexcept {
  return tz::local_time(zoned.zone, zoned.instant);
}

Zoned_Result from_wall_clock(const tz::Zone* zone, datetime::Date_Time wall,
                             Disambiguation policy) noexcept {
  if (!is_valid(wall)) return {{}, Error::Invalid_Date_Time};
  // `ok` alone does not say why no instant was found. A gap or fold counts as the cause only under
  // Reject; other failures are reported as Out_Of_Range.
  const auto [instant, kind, ok] = tz::to_instant(zone, wall, policy);
  if (ok) return {{instant, zone}, Error::None};
  if (policy == Disambiguation::Reject && kind == tz::Local_Kind::Skipped) {
    return {{}, Error::Skipped_Time};
  }
  if (policy == Disambiguation::Reject && kind == tz::Local_Kind::Repeated) {
    return {{}, Error::Repeated_Time};
  }
  return {{}, Error::Out_Of_Range};
}

Zoned_Result add(Zoned zoned, const civil::Span& span, civil::Overflow overflow) noexcept {
  if (civil::validate_span(span) != civil::Error::None) return {{}, Error::Invalid_Span};
  time::Time start = zoned.instant;
  // A span of hours or less must not pass through the wall clock. From the second 01:30 on
  // 2024-11-03 in New York (06:30 UTC), resolving the wall time again would pick the first one
  // (05:30 UTC), and adding one hour would end where it began.
  if (span.years != 0 || span.months != 0 || span.weeks != 0 || span.days != 0) {
    const datetime::Date_Time wall = local_time(zoned).date_time;
    const civil::Span calendar{
        .years = span.years, .months = span.months, .weeks = span.weeks, .days = span.days};
    const auto [date, error] = civil::add(wall.date, calendar, overflow);
    if (error != civil::Error::None) return {{}, from_civil(error)};
    // The new date may put the wall time in a gap or fold, which the default Compatible policy
    // settles: 02:30 on 2024-03-09 in New York plus one day becomes 03:30-04:00.
    const Zoned_Result moved = from_wall_clock(zoned.zone, {date, wall.time});
    if (moved.error != Error::None) return moved;
    start = moved.zoned.instant;
  }
  // Summed in 128 bits, so the range check sees the true end before it is narrowed.
  const __int128 end = __int128{start._nsec} + clock_nanoseconds(span);
  if (!fits_time(end)) return {{}, Error::Out_Of_Range};
  return {{time::Time{static_cast<int64_t>(end)}, zoned.zone}, Error::None};
}

Zoned_Result subtract(Zoned zoned, const civil::Span& span, civil::Overflow overflow) noexcept {
  // Checked before negating, since an INT64_MIN field has no positive counterpart. The calendar
  // part still moves first, so this does not always undo `add`: 2024-03-31 minus a month is 02-29,
  // and plus a month is 03-29.
  if (civil::validate_span(span) != civil::Error::None) return {{}, Error::Invalid_Span};
  return add(zoned, civil::negated(span), overflow);
}

Zoned_Result start_of_day(const tz::Zone* zone, datetime::Date date) noexcept {
  if (!datetime::is_valid_date(date)) {
    return {{}, Error::Invalid_Date_Time};
  }
  // Uses resolve rather than from_wall_clock because the transition itself is needed. If clocks
  // jump from 23:30 to 00:30, the day starts at 00:30, while moving midnight forward by the gap
  // would give 01:00.
  const tz::Resolution midnight = tz::resolve(zone, {date, {0, 0, 0, 0}});
  if (!midnight.ok) return {{}, Error::Out_Of_Range};
  // In a gap the first instant of the day is the transition's: the first wall time after the
  // gap, which is the next day's start when the gap swallowed the whole day.
  const time::Time first =
      midnight.kind == tz::Local_Kind::Skipped ? midnight.transition : midnight.earlier;
  return {{first, zone}, Error::None};
}

Zoned_Result start_of_day(Zoned zoned) noexcept {
  return start_of_day(zoned.zone, local_time(zoned).date_time.date);
}

Day_Length_Result day_length(const tz::Zone* zone, datetime::Date date) noexcept {
  const Zoned_Result start = start_of_day(zone, date);
  if (start.error != Error::None) return {{}, start.error};
  // The date was validated by start_of_day, so a failure here is reported as a range error. The
  // next day's start must also fit time::Time, or this day has no length.
  const civil::Date_Result next_date = civil::add(date, {.days = 1});
  if (next_date.error != civil::Error::None) return {{}, Error::Out_Of_Range};
  const Zoned_Result next = start_of_day(zone, next_date.date);
  if (next.error != Error::None) return {{}, next.error};
  // In New York 2024-03-10 runs from 05:00 UTC to 04:00 UTC the next day, 23 hours. For a skipped
  // day both starts are the same transition, giving 0.
  return {time::Duration{next.zoned.instant._nsec - start.zoned.instant._nsec}, Error::None};
}

Day_Length_Result day_length(Zoned zoned) noexcept {
  return day_length(zoned.zone, local_time(zoned).date_time.date);
}

// Windows that double from a day, so that the search costs little near the instant and still
// reaches the ends of time::Time in some sixty steps.
Transition_Result next_transition(Zoned zoned) noexcept {
  int64_t after = zoned.instant._nsec;  // transitions strictly after this one
  int64_t window = NANOS_PER_DAY;
  // Once `until` saturates at the maximum, an empty window sets `after` to one below it. This
  // bound ends the search there; otherwise it would repeat the same window.
  while (after < MAX_NANOS - 1) {
    const int64_t until = saturating_add(after + 1, window);
    std::array<tz::Transition, 1> first{};
    if (tz::transitions(zoned.zone, time::Time{after + 1}, time::Time{until}, first) == 0) {
      // `until` is treated as exclusive, so the instant before it is the last one already
      // searched.
      after = until - 1;
      window = saturating_add(window, window);
    } else if (changes_offset(zoned.zone, first[0])) {
      return {first[0], true};
    } else {
      // Only the name or daylight flag changed, so step past this transition and keep the window's
      // size.
      after = first[0].at._nsec;
    }
  }
  return {{}, false};
}

Transition_Result previous_transition(Zoned zoned) noexcept {
  int64_t before = zoned.instant._nsec;  // transitions strictly before this one
  int64_t window = NANOS_PER_DAY;
  while (before > MIN_NANOS) {
    int64_t from = saturating_add(before, -window);
    std::array<tz::Transition, 8> found{};
    int64_t count = tz::transitions(zoned.zone, time::Time{from}, time::Time{before}, found);
    // More than fit: the earliest are known, so look again after them.
    while (count > static_cast<int64_t>(found.size())) {
      from = found.back().at._nsec + 1;
      count = tz::transitions(zoned.zone, time::Time{from}, time::Time{before}, found);
    }
    // Scanned from the latest back, so the first change of offset met is the nearest one.
    for (int64_t i = count - 1; i >= 0; --i) {
      const tz::Transition& transition = found[static_cast<std::size_t>(i)];
      if (changes_offset(zoned.zone, transition)) return {transition, true};
    }
    // Resuming from the earliest transition of this batch lets the batches skipped by the loop
    // above be searched in turn. An empty window resumes from its own start.
    before = count > 0 ? found[0].at._nsec : from;
    window = saturating_add(window, window);
  }
  return {{}, false};
}

Write_Result write_pattern(std::span<char> out, std::string_view pattern, Zoned zoned) noexcept {
  const tz::Local_Time local = local_time(zoned);
  const layout::Write_Result written =
      layout::write_pattern(out, pattern, zoned.instant, local.utc_offset, local.abbreviation);
  // Told apart from the pattern's errors because the value's offset is at fault, not the pattern.
  if (written.error == layout::Error::Offset_Out_Of_Range) {
    return {0, Error::Out_Of_Range, written.error};
  }
  if (written.error != layout::Error::None) return {0, Error::Pattern, written.error};
  // The length may exceed the buffer and is returned either way: "2024-03-10 12:00 EDT" fits 20
  // bytes exactly, and with 16 the result is length 20 and Buffer_Too_Small.
  const bool fits = written.length <= static_cast<int64_t>(out.size());
  return {written.length, fits ? Error::None : Error::Buffer_Too_Small, layout::Error::None};
}

}  // namespace core::zoned
