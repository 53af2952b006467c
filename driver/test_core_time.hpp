// test_core_time — the program that checks the date and time library.
//
// Every check goes through `expect`, which counts it and, when it fails, prints its location and
// message at once. `main` runs the three tests in order under a tracking allocator, turns every
// allocation left live and every bad free into a failed check, prints the summary and ends the
// process with status 1 when any check failed. A run with a faulty calendar might print:
//
//   [/src/driver/test_core_time.cpp(62:5)] Roundtripping MIN_ORD failed.
//   91342/91343 tests successful.
//
// The location in square brackets is the call of `expect` ("file(line:column)"); it comes from
// the defaulted last parameter, so no caller passes it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/time/datetime/datetime.hpp"
#include "core/time/time.hpp"

namespace test_core_time {

// Checks made so far and how many of them failed. They only grow.
extern int64_t TEST_count;
extern int64_t TEST_fail;

// Handed to every test and every check; nothing reads or writes it.
struct Test_State {};

// The library operations whose results the checks judge and that the failure-path program
// (test_core_time_faulty) replaces to show what a fault prints; the checks call every other
// operation directly. The program defines LIBRARY as the library's own procedures
// (library.cpp), the failure-path program as faulty ones (faulty_calendar.cpp).
struct Library {
  core::time::Year_Month_Day (*date)(core::time::Time) noexcept;
  core::time::Time_And_Consumed (*rfc3339_to_time_utc)(std::string_view text,
                                                       bool* is_leap) noexcept;
};
extern const Library LIBRARY;

// The lengths of the months of a common year, January first.
inline constexpr std::array<int64_t, 12> MONTH_DAYS = {31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};

// Counts one check. When `passed` is false it also counts a failure and prints
// "[<location>] <message>" and a newline to standard output, all written out before it returns.
// The message is printed byte for byte, so one that ends in a newline leaves an empty line.
// `location` is the caller's position; no caller passes it.
void expect(
    Test_State* state, bool passed, std::string_view message,
    base::runtime::Source_Code_Location location = base::runtime::Source_Code_Location::current());

// Prints "<passed>/<made> tests successful." and a newline, from the counters as they stand.
void print_summary();

// The extreme dates and day numbers of the calendar convert there and back: four checks.
void test_ordinal_date_roundtrip(Test_State* state);

// Every day from 1900-01-01 to 2024-12-31, at midnight, through date_component_roundtrip_test.
void test_component_to_time_roundtrip(Test_State* state);

// `dt` becomes an instant that must read back as the same date and clock: two checks.
void date_component_roundtrip_test(Test_State* state, core::datetime::Date_Time dt);

// Eight reference timestamps read with and without their offset applied: 27 checks.
void test_parse_rfc3339_string(Test_State* state);

// The whole run, under the current context: the three tests under a tracking allocator, then one
// failed check per block still live in it ("<where> leaked <size>" and a newline, in the order
// its table yields them) and one per bad free ("<where> allocation <address> was freed badly" and
// a newline, in the order they happened), then the summary. When a check failed it ends the
// process through core::os::exit(1); otherwise it releases the tracking allocator and returns.
void main();

}  // namespace test_core_time
