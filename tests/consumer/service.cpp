// A request as a small service handles it, with what a user reaches for first: a timestamp read
// whole, a deadline from the operators, Unix milliseconds for a store, the week date for a
// report. Built with -Wall -Wextra -Wpedantic -Werror by every consumer test.
#include <cinttypes>
#include <cstdio>

#include "core/time/datetime/datetime.hpp"
#include "core/time/time.hpp"

int main() {
  namespace t = core::time;
  const auto [received, utc_offset, ok] = t::parse_rfc3339_text("2004-12-31T22:30:00.25-05:00");
  if (!ok) return 1;
  char text[t::RFC3339_MAX_LENGTH];
  const int64_t length = t::time_to_rfc3339(text, received, 0, t::RFC3339_SHORTEST);
  std::printf("received %.*s, offset %" PRId64 " minutes\n", static_cast<int>(length), text,
              utc_offset);

  const t::Time deadline = received + 90 * t::Minute;
  const int64_t stored = t::time_to_unix_milliseconds(deadline);
  std::printf("deadline %" PRId64 " ms since 1970, %" PRId64 " s after it\n", stored,
              static_cast<int64_t>(deadline - received) / static_cast<int64_t>(t::Second));
  const auto [read_back, in_range] = t::unix_milliseconds_to_time(stored);
  std::printf("read back: %s\n", in_range && read_back == deadline ? "the same" : "different");

  const auto [year, month, day] = t::date(deadline);
  const auto [week, error] =
      core::datetime::week_date({year, static_cast<int8_t>(month), static_cast<int8_t>(day)});
  if (error != core::datetime::Calendar_Error::None) return 1;
  std::printf("week %" PRId64 "-W%d-%d, day %d of the year\n", week.iso_year, week.week,
              static_cast<int>(week.weekday), week.day_of_year);
  return 0;
}
