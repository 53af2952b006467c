// whole_run_peer: the checks of test_core_time as a C++ user would write them with std::chrono,
// snprintf and malloc, for comparing whole runs (instructions, peak memory). Every message is
// built, as the driver builds it, before its check, and stays allocated until exit, as the
// driver's scratch text does. Prints "91343/91343 tests successful." when all pass.
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

namespace chr = std::chrono;

// Counts each call to expect, passed or failed, so the summary in main can print checks - failures
// as the successes.
int64_t checks = 0;
int64_t failures = 0;
// Owns the malloc'ed text of message(). The views handed out point into these blocks, so none may
// be freed before main has finished its checks.
std::vector<char*> messages;

// The caller's file and line, as the driver reports them (std::source_location is not in every
// standard library this builds with).
void expect(bool passed, std::string_view message, const char* file = __builtin_FILE(),
            int line = __builtin_LINE()) {
  // Counted before the early return so that passing checks enter the total too.
  ++checks;
  if (passed) return;
  ++failures;
  // The view's length bounds the print, so the text needs no terminating NUL. The flush after it
  // keeps the report visible if a later check crashes.
  std::printf("[%s(%d)] %.*s\n", file, line, static_cast<int>(message.size()), message.data());
  std::fflush(stdout);
}

// Formats on the stack first, then copies into a heap block that messages keeps, so the returned
// view outlives the call. The gnu::format attribute lets the compiler check the arguments against
// the format. A negative length from vsnprintf, an encoding error, gives an empty view.
[[gnu::format(printf, 1, 2)]] std::string_view message(const char* format, ...) {
  char text[256];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const auto size = static_cast<std::size_t>(length < 0 ? 0 : length);
  char* kept = static_cast<char*>(std::malloc(size + 1));
  std::snprintf(kept, size + 1, "%s", text);
  messages.push_back(kept);
  return {kept, size};
}

// The textbook days-from-civil and its inverse on 128 bits, so that the calendar's extremes,
// far beyond what chrono's years hold, fit. Day 1 is 0001-01-01.
struct Date {
  int64_t year, month, day;
  friend bool operator==(const Date&, const Date&) = default;
};

// C++ division truncates toward zero, which would put negative years in the wrong era. One is
// taken off when there is a remainder and the signs differ: floor_div(-1, 400) is 0 - 1 = -1.
__int128 floor_div(__int128 x, __int128 y) {
  return x / y - (x % y != 0 && (x < 0) != (y < 0));
}

// Counts years from March, so January and February belong to the year before and the leap day
// comes last. That makes (153 * m + 2) / 5 the days before month m: 31 for April (m = 1), 61 for
// May. For example, 2000-03-01 is the first day of era 5, giving 5 * 146097 - 306 = 730179.
int64_t date_to_ordinal(Date date) {
  const __int128 year = date.year - (date.month <= 2);
  const __int128 era = floor_div(year, 400);
  const __int128 year_of_era = year - era * 400;
  const int64_t day_of_year =
      (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
  const __int128 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For MIN_DATE, era * 146097 alone lies below the 64-bit range until day_of_era is added, so the
  // sum must stay in 128 bits until this cast.
  return static_cast<int64_t>(era * 146097 + day_of_era - 306);
}

// Undoes date_to_ordinal: the added 306 moves the origin back to a first of March, and floor_div
// leaves day_of_era in 0..146096 for negative ordinals too.
Date ordinal_to_date(int64_t ordinal) {
  const __int128 days = __int128{ordinal} + 306;
  const __int128 era = floor_div(days, 146097);
  const __int128 day_of_era = days - era * 146097;
  // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
  // 145999, which gives year 399; without the last term it would give 400.
  const __int128 year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const __int128 day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula of date_to_ordinal. Day 306 gives 1532 / 153 = 10, which is January,
  // and its day is 306 - 306 + 1 = 1.
  const __int128 month_from_march = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<int64_t>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const auto month =
      static_cast<int64_t>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  return {static_cast<int64_t>(era * 400 + year_of_era + (month <= 2)), month, day};
}

constexpr Date MIN_DATE{-25252734927766552, 1, 1};
constexpr Date MAX_DATE{25252734927766552, 12, 31};
// The ordinals sit close to the ends of int64_t, 574 above the minimum and 938 below the maximum.
constexpr int64_t MIN_ORD = -9223372036854775234;
constexpr int64_t MAX_ORD = 9223372036854774869;

// Starts from a date in two checks and from an ordinal in the other two, so each function is tried
// as the inverse of the other at both ends.
void test_ordinal_date_roundtrip() {
  expect(ordinal_to_date(date_to_ordinal(MIN_DATE)) == MIN_DATE, "Roundtripping MIN_DATE failed.");
  expect(date_to_ordinal(ordinal_to_date(MIN_ORD)) == MIN_ORD, "Roundtripping MIN_ORD failed.");
  expect(ordinal_to_date(date_to_ordinal(MAX_DATE)) == MAX_DATE, "Roundtripping MAX_DATE failed.");
  expect(date_to_ordinal(ordinal_to_date(MAX_ORD)) == MAX_ORD, "Roundtripping MAX_ORD failed.");
}

// The instant of validated components, or false outside 64-bit nanoseconds.
bool components_to_nanos(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                         int64_t second, int64_t nsec, int64_t* nanos) {
  // These are the limits of chrono's year. The test must come before the cast to int, which could
  // otherwise turn a huge year into a valid one.
  if (year < -32767 || year > 32767) return false;
  const chr::year_month_day ymd{chr::year{static_cast<int>(year)},
                                chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59 || nsec < 0 || nsec > 1000000000) {
    return false;
  }
  const chr::sys_seconds seconds =
      chr::sys_days{ymd} + chr::hours{hour} + chr::minutes{minute} + chr::seconds{second};
  // Each builtin returns true on overflow and still stores the wrapped value, so *nanos means
  // something only when the function returns true.
  return !__builtin_mul_overflow(seconds.time_since_epoch().count(), int64_t{1000000000}, nanos) &&
         !__builtin_add_overflow(*nanos, nsec, nanos);
}

// Makes two checks for each date: that it converts, and that midnight UTC of it comes back with
// the same date and a zero clock. The zero in nanos keeps the second check defined if the first
// fails.
void date_component_roundtrip_test(int64_t year, int64_t month, int64_t day) {
  int64_t nanos = 0;
  const bool converted = components_to_nanos(year, month, day, 0, 0, 0, 0, &nanos);
  expect(converted, "Couldn't convert date components into date");

  const chr::sys_time<chr::nanoseconds> instant{chr::nanoseconds{nanos}};
  // floor, unlike duration_cast, rounds toward the past, so an instant before 1970 stays on its
  // own day and the remainder is never negative.
  const chr::sys_days midnight = chr::floor<chr::days>(instant);
  const chr::year_month_day ymd{midnight};
  const chr::hh_mm_ss clock{chr::floor<chr::seconds>(instant - midnight)};
  const int64_t got_year = int{ymd.year()};
  const int64_t got_month = unsigned{ymd.month()};
  const int64_t got_day = unsigned{ymd.day()};
  const int64_t got_hour = clock.hours().count();
  const int64_t got_minute = clock.minutes().count();
  const int64_t got_second = clock.seconds().count();
  const std::string_view text = message(
      "Expected %04lld-%02lld-%02lld %02d:%02d:%02d, got %04lld-%02lld-%02lld %02lld:%02lld:%02lld",
      static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day), 0,
      0, 0, static_cast<long long>(got_year), static_cast<long long>(got_month),
      static_cast<long long>(got_day), static_cast<long long>(got_hour),
      static_cast<long long>(got_minute), static_cast<long long>(got_second));
  expect(year == got_year && month == got_month && day == got_day && got_hour == 0 &&
             got_minute == 0 && got_second == 0,
         text);
}

// Covers 125 years with 31 leap days (1900 has none), 45656 dates in all, and so 91312 checks.
void test_component_to_time_roundtrip() {
  for (int64_t year = 1900; year <= 2024; ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      const chr::year_month_day_last last{chr::year{static_cast<int>(year)},
                                          chr::month_day_last{chr::month{month}}};
      for (unsigned day = 1; day <= unsigned{last.day()}; ++day) {
        date_component_roundtrip_test(year, month, day);
      }
    }
  }
}

// An RFC 3339 timestamp read with strptime, the fraction, zone and leap second by hand.
struct Reading {
  int64_t nanos;  // the clock reading taken as UTC
  int64_t offset;
  int64_t consumed;
  bool is_leap;
};

// Returns all zeros when the date and time do not match, so consumed is 0 and the caller's first
// check fails. Requiring 19 characters rejects the shorter fields strptime accepts.
Reading read_rfc3339(const char* text) {
  std::tm fields{};
  const char* rest = strptime(text, "%Y-%m-%dT%H:%M:%S", &fields);
  if (rest == nullptr || rest - text != 19) return {};
  // The hour is not tested because it depends on the offset: 15:59:60-08:00 is the same leap
  // second as 23:59:60Z. Setting 59 stops timegm from carrying into the next minute.
  const bool is_leap = fields.tm_sec == 60 && fields.tm_min == 59;
  if (is_leap) fields.tm_sec = 59;
  int64_t hundredths = 0;
  if (*rest == '.') {
    // Expects exactly two fraction digits, as the table's inputs have: ".87" becomes 87
    // hundredths, or 870000000 ns.
    hundredths = (rest[1] - '0') * 10 + (rest[2] - '0');
    rest += 3;
  }
  int64_t offset = 0;
  if (*rest == 'Z') {
    rest += 1;
  } else if (*rest == '+' || *rest == '-') {
    // Minutes east of UTC, skipping the colon at rest[3]: "-08:00" gives -480.
    const int64_t minutes =
        ((rest[1] - '0') * 10 + (rest[2] - '0')) * 60 + (rest[4] - '0') * 10 + (rest[5] - '0');
    offset = *rest == '-' ? -minutes : minutes;
    rest += 6;
  }
  return {static_cast<int64_t>(timegm(&fields)) * 1000000000 + hundredths * 10000000, offset,
          rest - text, is_leap};
}

struct Rfc3339_Case {
  const char* input;
  int64_t expected_nanos;
  // When true, expected_nanos is the UTC instant and expected_offset is not compared; when false,
  // it is the clock reading taken as UTC.
  bool apply_offset;
  int64_t expected_offset;
  int64_t expected_consumed;
  bool expected_leap;
};

void test_parse_rfc3339_string() {
  static constexpr Rfc3339_Case cases[] = {
      {"1985-04-12T23:20:50.52Z", 482196050520000000, true, 0, 23, false},
      {"1996-12-19T16:39:57-08:00", 851013597000000000, false, -480, 25, false},
      {"1996-12-19T16:39:57-08:00", 851042397000000000, true, 0, 25, false},
      {"1996-12-20T00:39:57Z", 851042397000000000, false, 0, 20, false},
      {"1990-12-31T23:59:60Z", 662687999000000000, true, 0, 20, true},
      {"1990-12-31T15:59:60-08:00", 662687999000000000, true, 0, 25, true},
      {"1937-01-01T12:00:27.87+00:20", -1041335972130000000, false, 20, 28, false},
      {"1937-01-01T12:00:27.87+00:20", -1041337172130000000, true, 0, 28, false},
  };
  for (const Rfc3339_Case& c : cases) {
    const Reading reading = read_rfc3339(c.input);
    // UTC is the clock reading minus the offset: 851013597 s at -480 minutes becomes 851013597 +
    // 28800 = 851042397 s.
    const int64_t nanos =
        c.apply_offset ? reading.nanos - reading.offset * 60000000000 : reading.nanos;
    const std::string_view consumed_message =
        message("Parsing failed: %s -> %lld. Expected %lld consumed, got %lld", c.input,
                static_cast<long long>(nanos), static_cast<long long>(c.expected_consumed),
                static_cast<long long>(reading.consumed));
    expect(reading.consumed == c.expected_consumed, consumed_message);
    // After a wrong length the other values mean little, so the case's remaining checks are
    // skipped and the printed total drops.
    if (reading.consumed != c.expected_consumed) continue;
    expect(nanos == c.expected_nanos,
           message("Time didn't match. Expected %lld, got %lld",
                   static_cast<long long>(c.expected_nanos), static_cast<long long>(nanos)));
    if (!c.apply_offset) {
      expect(reading.offset == c.expected_offset,
             message("UTC offset didn't match. Expected %lld, got %lld",
                     static_cast<long long>(c.expected_offset),
                     static_cast<long long>(reading.offset)));
    }
    // As in the driver, the reader that keeps the offset reports no leap second.
    const bool is_leap = c.apply_offset && reading.is_leap;
    expect(is_leap == c.expected_leap, "Expected a leap second, got none.");
  }
}

}  // namespace

// The total is 4 + 91312 + 27: the last test makes three checks for each of its eight cases and
// one more for the three that keep the offset.
int main() {
  test_ordinal_date_roundtrip();
  test_component_to_time_roundtrip();
  test_parse_rfc3339_string();
  std::printf("%lld/%lld tests successful.\n", static_cast<long long>(checks - failures),
              static_cast<long long>(checks));
  for (char* kept : messages) std::free(kept);
  return failures > 0 ? 1 : 0;
}
