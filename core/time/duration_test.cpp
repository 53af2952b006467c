#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "core/time/time.hpp"

namespace core::time {
namespace {

constexpr Duration ns(int64_t n) {
  return Duration{n};
}

TEST(ParseDuration, ReadsEveryUnitAndAddsTheElements) {
  struct Case {
    std::string_view text;
    int64_t nanos;
  };
  const Case cases[] = {
      {"0", 0},
      {"0s", 0},
      {"-0s", 0},
      {"1ns", 1},
      {"1us", 1000},
      {"1\u00B5s", 1000},  // micro sign
      {"1\u03BCs", 1000},  // Greek mu
      {"1ms", 1000000},
      {"1s", 1000000000},
      {"1m", 60000000000},
      {"1h", 3600000000000},
      {"+1s", 1000000000},
      {"-1.5\u00B5s", -1500},
      {".5s", 500000000},
      {"1.s", 1000000000},
      {"00001s", 1000000000},
      {"1h1h", 7200000000000},  // elements add up
      {"1s500ms", 1500000000},
      {"1m30s", 90000000000},
      {"1h0m0s", 3600000000000},
      {"1.5h", 5400000000000},
      {"-1h2m3.004005006s", -3723004005006},
      {"1.9999999999s", 1999999999},    // truncated beyond the nanosecond
      {"-1.9999999999s", -1999999999},  // toward zero
      {"0.0000000001s", 0},
      {"1.9ns", 1},
      // A sixth of a minute is 10 s: exact however many digits decide which side of it a text is.
      {"0.1666666666666666666666666667m", 10000000000},
      {"0.1666666666666666666666666666m", 9999999999},
      {"9223372036854775807ns", INT64_MAX},
      {"-9223372036854775808ns", INT64_MIN},
      {"2562047h47m16.854775807s", INT64_MAX},
      {"-2562047h47m16.854775808s", INT64_MIN},
      {"2562047.78h", 9223372008000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_duration(c.text), (Duration_Result{ns(c.nanos), true}));
  }
}

TEST(ParseDuration, RejectsAnythingElseAsAWhole) {
  const std::string_view rejected[] = {
      "",
      "+",
      "-",
      "-0",  // the lone 0 takes no sign
      "+0",
      "1",  // a number without a unit
      "1s1",
      "s",
      ".s",  // a point without a digit
      ".",
      "1..5s",
      "1.2.3s",
      "1x",
      "1S",
      "1sec",
      "1 s",
      " 1s",
      "1s ",
      "1h -1m",
      "--1s",
      "+-1s",
      "1h-1m",
      "1\xC2s",  // half a micro sign
      "1\xB5s",
      "1\u00B5",
      "1u",
      "2562047h47m16.854775808s",   // one past the largest
      "-2562047h47m16.854775809s",  // one past the smallest
      "9223372036854775808ns",
      "99999999999999999999ns",  // the number alone overflows
      "5124095576030431h",
      // The whole number times its unit passes 2^64 and would wrap back into range: to about
      // 25 minutes, and about 26 seconds.
      "5124096h",
      "307445735m",
      "2562047h2562047h",
      std::string_view{"1s\0", 3},
  };
  for (const std::string_view text : rejected) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_duration(text), Duration_Result{});
  }
}

std::string duration_text(int64_t nanos) {
  std::array<char, DURATION_MAX_LENGTH> text;
  const int64_t length = duration_to_text(text, ns(nanos));
  return {text.data(), static_cast<size_t>(length)};
}

TEST(DurationToText, ShortestUnitsFromTheRight) {
  struct Case {
    int64_t nanos;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1000, "1\u00B5s"},
      {1500, "1.5\u00B5s"},
      {999999, "999.999\u00B5s"},
      {2000000, "2ms"},
      {1234567, "1.234567ms"},
      {1500000000, "1.5s"},
      {90000000000, "1m30s"},
      {3600000000000, "1h0m0s"},
      {3723000000001, "1h2m3.000000001s"},
      {-1000000000, "-1s"},
      {-1, "-1ns"},
      {INT64_MIN, "-2562047h47m16.854775808s"},
      {INT64_MAX, "2562047h47m16.854775807s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nanos);
    EXPECT_EQ(duration_text(c.nanos), c.text);
  }
}

TEST(DurationToText, WritesNothingIntoTooShortABuffer) {
  std::array<char, 7> text{'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(duration_to_text(std::span{text}.first(6), ns(-1500)), 0);  // "-1.5µs" is 7 bytes
  EXPECT_EQ(std::string_view(text.data(), 7), "xxxxxxx");
  EXPECT_EQ(duration_to_text(text, ns(-1500)), 7);
  EXPECT_EQ(std::string_view(text.data(), 7), "-1.5\u00B5s");
}

// What the writer writes reads back to the same Duration: random values of every magnitude
// (a random count of their low digits cleared, so that short forms come up), and the ends.
TEST(ParseDuration, ReadsBackEveryRendering) {
  std::mt19937_64 random{5002};
  const int64_t ends[] = {INT64_MIN, INT64_MIN + 1, INT64_MAX, -1, 0, 1, 999, 1000, 999999999};
  for (int i = 0; i < 300000; ++i) {
    auto nanos = static_cast<int64_t>(random());
    nanos >>= random() % 64;
    int64_t unit = 1;
    for (uint64_t d = random() % 13; d > 0; --d) unit *= 10;
    nanos -= nanos % unit;
    if (static_cast<size_t>(i) < std::size(ends)) nanos = ends[i];
    const std::string text = duration_text(nanos);
    ASSERT_EQ(parse_duration(text), (Duration_Result{ns(nanos), true})) << text;
  }
}

}  // namespace
}  // namespace core::time
