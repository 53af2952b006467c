// The fixed forms of source locations, instants and durations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/fmt/args_testing.hpp"
#include "core/fmt/fmt.hpp"

namespace core::fmt {
namespace {

using base::runtime::Source_Code_Location;
using test_support::Args;
using test_support::format_text;
using time::Duration;
using time::Time;

// One row of a table: `format` applied to `args` must give exactly `expected`.
struct Named_Case {
  std::string_view format;
  Args args;
  std::string_view expected;
};

void expect_all(std::span<const Named_Case> cases) {
  for (const Named_Case& c : cases) {
    // The format joins the failure message, because the rows share one EXPECT_EQ and could not be
    // told apart by its line. A failing row does not stop the ones after it.
    SCOPED_TRACE(testing::Message() << '"' << c.format << '"');
    EXPECT_EQ(format_text(c.format, c.args), c.expected);
  }
}

// Width, flags, precision and even an integer verb are given here to show that fmt_named drops the
// directive for a location. The last row shows that literal text around it is unaffected.
TEST(RenderLocation, FileLineAndColumnWhateverTheDirective) {
  const Source_Code_Location here{"a/b", 7, 3, "procedure is not printed"};
  // An empty path and a negative line are written as they stand, with no placeholder.
  const Source_Code_Location odd{"", -1, 0, ""};
  const Named_Case cases[] = {
      {"%v", Args{here}, "a/b(7:3)"},
      {"%20v", Args{here}, "a/b(7:3)"},
      {"%-+ #0.5v", Args{here}, "a/b(7:3)"},
      {"%d", Args{here}, "a/b(7:3)"},
      {"%v", Args{odd}, "(-1:0)"},
      {"[%v] %v\n", Args{here, "Roundtripping MIN_ORD failed."},
       "[a/b(7:3)] Roundtripping MIN_ORD failed.\n"},
  };
  expect_all(cases);
}

TEST(RenderTime, DateClockAndNanosecondsInFixedWidths) {
  // Instants before 1970 check that the fraction counts up from the second below: -1000000000 is
  // 23:59:59 with no fraction, while one nanosecond less falls to 23:59:58.999999999. The INT64
  // limits pin the range of years that fmt_time relies on for its fields not being negative.
  const Named_Case cases[] = {
      {"%v", Args{Time{0}}, "1970-01-01 00:00:00.000000000 +0000 UTC"},
      {"%v", Args{Time{482196050520000000}}, "1985-04-12 23:20:50.520000000 +0000 UTC"},
      {"%v", Args{Time{-1041335972130000000}}, "1937-01-01 12:00:27.870000000 +0000 UTC"},
      {"%v", Args{Time{-1}}, "1969-12-31 23:59:59.999999999 +0000 UTC"},
      {"%v", Args{Time{-1000000000}}, "1969-12-31 23:59:59.000000000 +0000 UTC"},
      {"%v", Args{Time{-1000000001}}, "1969-12-31 23:59:58.999999999 +0000 UTC"},
      {"%v", Args{Time{INT64_MIN}}, "1677-09-21 00:12:43.145224192 +0000 UTC"},
      {"%v", Args{Time{INT64_MAX}}, "2262-04-11 23:47:16.854775807 +0000 UTC"},
      {"%30d", Args{Time{0}}, "1970-01-01 00:00:00.000000000 +0000 UTC"},
  };
  expect_all(cases);
}

// The fields of an instant's text are what time::date and time::clock_from_time read.
TEST(RenderTime, AgreesWithTheCalendarViewsOverTheWholeRange) {
  constexpr int steps = 20011;  // prime, so the instants fall on all sorts of fractions
  const uint64_t stride = UINT64_MAX / steps;
  for (int k = 0; k <= steps; ++k) {
    // The sum is done in unsigned arithmetic, where wrapping is defined. It starts at INT64_MIN
    // for k = 0 and ends less than `steps` short of INT64_MAX, because the division that gave
    // `stride` drops a remainder smaller than `steps`.
    const auto nsec = static_cast<int64_t>(static_cast<uint64_t>(INT64_MIN) + k * stride);
    const Time t{nsec};
    const auto [year, month, day] = time::date(t);
    const auto [hour, minute, second] = time::clock_from_time(t);
    const int64_t fraction = (nsec % 1000000000 + 1000000000) % 1000000000;
    // The text takes 39 characters and a terminator. It is built with snprintf so that the zero
    // filling of fmt_time is checked against separate code.
    char expected[64];
    std::snprintf(
        expected, sizeof expected, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%09lld +0000 UTC",
        static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
        static_cast<long long>(hour), static_cast<long long>(minute),
        static_cast<long long>(second), static_cast<long long>(fraction));
    // ASSERT ends the loop at the first mismatch, where EXPECT could report thousands of instants.
    ASSERT_EQ(tprintf("%v", t), expected) << "_nsec " << nsec;
  }
}

// Below a second the text has a single unit with a fraction; from there on it uses hours, minutes
// and seconds, and zero units after the first are kept, as in 1h0m0s. INT64_MIN is included
// because its magnitude does not fit in int64_t. The last two rows show that a width is ignored
// and that 'w' gives the bare count.
TEST(RenderDuration, ShortestUnitsFromTheRight) {
  const Named_Case cases[] = {
      {"%v", Args{Duration{0}}, "0s"},
      {"%v", Args{Duration{1}}, "1ns"},
      {"%v", Args{Duration{999}}, "999ns"},
      {"%v", Args{Duration{1000}}, "1\u00B5s"},
      {"%v", Args{Duration{1500}}, "1.5\u00B5s"},
      {"%v", Args{Duration{999999}}, "999.999\u00B5s"},
      {"%v", Args{Duration{2000000}}, "2ms"},
      {"%v", Args{Duration{1234567}}, "1.234567ms"},
      {"%v", Args{Duration{1500000000}}, "1.5s"},
      {"%v", Args{Duration{90000000000}}, "1m30s"},
      {"%v", Args{Duration{3600000000000}}, "1h0m0s"},
      {"%v", Args{Duration{3723000000001}}, "1h2m3.000000001s"},
      {"%v", Args{Duration{-1000000000}}, "-1s"},
      {"%v", Args{Duration{-1}}, "-1ns"},
      {"%v", Args{Duration{INT64_MIN}}, "-2562047h47m16.854775808s"},
      {"%v", Args{Duration{INT64_MAX}}, "2562047h47m16.854775807s"},
      {"%10d", Args{Duration{1}}, "1ns"},
      {"%w", Args{Duration{1500}}, "1500"},
  };
  expect_all(cases);
}

}  // namespace
}  // namespace core::fmt
