/*
 * Runs the calendar, clock and RFC 3339 checks under a tracking allocator, then counts each leak
 * and bad free as a further failed check. Results go through expect, which updates two global
 * counters that print_summary and the exit status read. Dates and UTC parsing are reached through
 * LIBRARY, so another definition of that table puts a different implementation under the same
 * checks. The tracker has to be read after the tests and before the summary is printed.
 */
#include "driver/test_core_time.hpp"

#include "core/fmt/fmt.hpp"
#include "core/mem/mem.hpp"
#include "core/os/os.hpp"
#include "core/time/time.hpp"

namespace test_core_time {

using base::runtime::Source_Code_Location;
using core::datetime::Date;
using core::datetime::Date_Time;
using core::time::Time;

// Counts passed and failed checks alike; the number of successes is derived by subtracting
// TEST_fail.
int64_t TEST_count = 0;
int64_t TEST_fail = 0;

// Returns after a failure instead of stopping, so one run reports every mismatch it reaches.
void expect(Test_State*, bool passed, std::string_view message, Source_Code_Location location) {
  ++TEST_count;
  if (passed) return;
  ++TEST_fail;
  core::fmt::printf("[%v] %v\n", location, message);
}

void print_summary() {
  core::fmt::printf("%v/%v tests successful.\n", TEST_count - TEST_fail, TEST_count);
}

// Goes both ways at each end of the range, from date to ordinal and back and the reverse. The
// unsafe_ functions return no error, so a mismatch is the only sign of trouble.
void test_ordinal_date_roundtrip(Test_State* state) {
  using namespace core::datetime;
  expect(state, unsafe_ordinal_to_date(unsafe_date_to_ordinal(MIN_DATE)) == MIN_DATE,
         "Roundtripping MIN_DATE failed.");
  expect(state, unsafe_date_to_ordinal(unsafe_ordinal_to_date(MIN_ORD)) == MIN_ORD,
         "Roundtripping MIN_ORD failed.");
  expect(state, unsafe_ordinal_to_date(unsafe_date_to_ordinal(MAX_DATE)) == MAX_DATE,
         "Roundtripping MAX_DATE failed.");
  expect(state, unsafe_date_to_ordinal(unsafe_ordinal_to_date(MAX_ORD)) == MAX_ORD,
         "Roundtripping MAX_ORD failed.");
}

// Covers 45,656 days, including those of 1900, which is not a leap year though divisible by 4, and
// of 2000, which is.
void test_component_to_time_roundtrip(Test_State* state) {
  for (int64_t year = 1900; year <= 2024; ++year) {
    for (int64_t month = 1; month <= 12; ++month) {
      // The table has January at index 0 and the common-year length for February, which gains its
      // 29th day below.
      int64_t days = MONTH_DAYS[static_cast<size_t>(month - 1)];
      if (month == 2 && core::time::is_leap_year(year)) days += 1;
      for (int64_t day = 1; day <= days; ++day) {
        // The calendar error is not examined: every day of the loop is valid.
        auto [dt, error] = core::datetime::components_to_datetime(year, month, day, 0, 0, 0, 0);
        date_component_roundtrip_test(state, dt);
      }
    }
  }
}

// Turns the fields into an instant and reads them back, the date through LIBRARY and the clock
// through core::time. Each call makes two checks, one for the conversion and one for the reading.
// The nanosecond is passed as 0 and is not compared.
void date_component_roundtrip_test(Test_State* state, Date_Time dt) {
  const Date& date = dt.date;
  const core::datetime::Time_Of_Day& clock = dt.time;
  auto [instant, converted] = core::time::components_to_time(
      date.year, date.month, date.day, clock.hour, clock.minute, clock.second, 0);
  expect(state, converted, "Couldn't convert date components into date");

  auto [year, month, day] = LIBRARY.date(instant);
  auto [hour, minute, second] = core::time::clock_from_time(instant);
  std::string_view message = core::fmt::tprintf(
      "Expected %4d-%2d-%2d %2d:%2d:%2d, got %4d-%2d-%2d %2d:%2d:%2d", date.year, date.month,
      date.day, clock.hour, clock.minute, clock.second, year, month, day, hour, minute, second);
  // Compared at 64 bits: a reading that agrees with the 8-bit fields only modulo 256 is wrong.
  bool date_agrees =
      date.year == year && date.month == static_cast<int64_t>(month) && date.day == day;
  bool clock_agrees = clock.hour == hour && clock.minute == minute && clock.second == second;
  expect(state, date_agrees && clock_agrees, message);
}

namespace {

struct Rfc3339_Case {
  std::string_view input;
  Time expected_time;
  bool apply_offset;        // read with rfc3339_to_time_utc, else rfc3339_to_time_and_offset
  int64_t expected_offset;  // minutes; compared only when the offset is not applied
  int64_t expected_consumed;
  bool expected_leap;
};

std::string_view time_mismatch_message(Time expected, Time got) {
  return core::fmt::tprintf("Time didn't match. Expected %v (%v), got %v (%v)", expected,
                            expected._nsec, got, got._nsec);
}

}  // namespace

void test_parse_rfc3339_string(Test_State* state) {
  // One input appears with and without its offset applied: 16:39:57 read as if it were UTC is
  // 851013597 s, and adding 8 hours (28,800 s) gives 851042397 s. The leap second 23:59:60 is
  // stored as 23:59:59 (662687999 s) with the flag set.
  static constexpr Rfc3339_Case cases[] = {
      {"1985-04-12T23:20:50.52Z", {482196050520000000}, true, 0, 23, false},
      {"1996-12-19T16:39:57-08:00", {851013597000000000}, false, -480, 25, false},
      {"1996-12-19T16:39:57-08:00", {851042397000000000}, true, 0, 25, false},
      {"1996-12-20T00:39:57Z", {851042397000000000}, false, 0, 20, false},
      {"1990-12-31T23:59:60Z", {662687999000000000}, true, 0, 20, true},
      {"1990-12-31T15:59:60-08:00", {662687999000000000}, true, 0, 25, true},
      {"1937-01-01T12:00:27.87+00:20", {-1041335972130000000}, false, 20, 28, false},
      {"1937-01-01T12:00:27.87+00:20", {-1041337172130000000}, true, 0, 28, false},
  };
  for (const Rfc3339_Case& c : cases) {
    // Reset for each row, so a flag set by one input cannot carry over into the next.
    bool is_leap = false;
    if (c.apply_offset) {
      auto [time, consumed] = LIBRARY.rfc3339_to_time_utc(c.input, &is_leap);
      std::string_view message = core::fmt::tprintf(
          "[apply offet] Parsing failed: %v -> %v (nsec: %v). Expected %v consumed, got %v",
          c.input, time, time._nsec, c.expected_consumed, consumed);
      expect(state, consumed == c.expected_consumed, message);
      // After a wrong length the other values say little, so the rest of the row is skipped and it
      // counts as one failure.
      if (consumed != c.expected_consumed) continue;

      expect(state, time == c.expected_time, time_mismatch_message(c.expected_time, time));
      expect(state, is_leap == c.expected_leap, "Expected a leap second, got none.");
    } else {
      auto [time, utc_offset, consumed] = core::time::rfc3339_to_time_and_offset(c.input);
      std::string_view message = core::fmt::tprintf(
          "Parsing failed: %v -> %v (nsec: %v), offset: %v. Expected %v consumed, got %v", c.input,
          time, time._nsec, utc_offset, c.expected_consumed, consumed);
      expect(state, consumed == c.expected_consumed, message);
      if (consumed != c.expected_consumed) continue;

      expect(state, time == c.expected_time, time_mismatch_message(c.expected_time, time));
      std::string_view offset_message = core::fmt::tprintf(
          "UTC offset didn't match. Expected %v, got %v", c.expected_offset, utc_offset);
      expect(state, utc_offset == c.expected_offset, offset_message);
      // This reader never writes the flag, so every row read here expects false.
      expect(state, is_leap == c.expected_leap, "Expected a leap second, got none.");
    }
  }
}

void main() {
  Test_State state{};
  const base::runtime::Context& received = base::runtime::context();
  core::mem::Tracking_Allocator tracker{};
  core::mem::tracking_allocator_init(&tracker, received.allocator, received.allocator);
  {
    // A copy, so the received context keeps its own allocator; the scope below applies the copy
    // until the end of the block.
    base::runtime::Context run = received;
    run.allocator = core::mem::tracking_allocator(&tracker);
    base::runtime::Context_Scope scope{run};

    test_ordinal_date_roundtrip(&state);
    test_component_to_time_roundtrip(&state);
    test_parse_rfc3339_string(&state);

    // What is still live after the tests was not freed. Each entry becomes a failed check, so a
    // leak alone makes the run fail.
    for (const auto [address, leak] : tracker.live_allocations) {
      std::string_view message = core::fmt::tprintf("%v leaked %m\n", leak.location, leak.size);
      expect(&state, false, message);
    }
    for (const core::mem::Tracking_Allocator_Bad_Free_Entry& bad_free : tracker.bad_frees) {
      std::string_view message = core::fmt::tprintf("%v allocation %p was freed badly\n",
                                                    bad_free.location, bad_free.memory);
      expect(&state, false, message);
    }
    print_summary();
    // A failing run ends here with status 1; only a passing one goes on to the destroy call below.
    if (TEST_fail > 0) core::os::exit(1);
  }
  // Under the received context again: the tables go back where they came from.
  core::mem::tracking_allocator_destroy(&tracker);
}

}  // namespace test_core_time
