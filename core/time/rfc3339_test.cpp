#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "core/time/exact_text_testing.hpp"
#include "core/time/time.hpp"

namespace core::time {
namespace {

using datetime::Date_Time;

using test_support::Exact_Text;

// ---------------------------------------------------------------------------------------------
// Digits
// ---------------------------------------------------------------------------------------------

TEST(ScanDigits, ReadsFixedCountsAndChecksTheSeparator) {
  struct Case {
    std::string_view s, sep;
    int64_t count;
    Digits_Result result;
  };
  const Case cases[] = {
      {"1996-", "-", 4, {1996, true}},
      {"1996", "", 4, {1996, true}},
      {"19961", "", 4, {1996, true}},    // a byte after the digits is not looked at
      {"1996", "-", 4, {0, false}},      // no room for the separator
      {"199", "", 4, {0, false}},        // no room for the digits
      {"19x6-", "-", 4, {0, false}},     // a non-digit
      {"19/6", "", 4, {0, false}},       // just below "0"
      {"19:6", "", 4, {0, false}},       // just above "9"
      {"1996/", "-", 4, {1996, false}},  // the wrong separator keeps the value
      {"20T", "Tt", 2, {20, true}},
      {"20t", "Tt", 2, {20, true}},
      {"20 ", "Tt", 2, {20, false}},
      {"", "", 0, {0, true}},
      {"-", "-", 0, {0, true}},
      {"12", "", -1, {0, false}},              // a negative count reads nothing
      {"12\xE9", "\xC3\xA9", 2, {12, true}},   // the byte E9 is the character U+00E9
      {"12\xC3", "\xC3\xA9", 2, {12, false}},  // a lone lead byte is not
      {"9999999999999999999", "", 19, {static_cast<int64_t>(9999999999999999999u), true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.s << "\" sep \"" << c.sep << "\" " << c.count);
    EXPECT_EQ(scan_digits(Exact_Text(c.s).view(), c.sep, c.count), c.result);
  }
}

// ---------------------------------------------------------------------------------------------
// The reference timestamps
// ---------------------------------------------------------------------------------------------

struct Reference {
  std::string_view input;
  int64_t wall_clock_nsec;  // the written reading taken as UTC
  int64_t utc_nsec;         // with the offset applied
  int64_t utc_offset;
  bool is_leap;
};

constexpr Reference REFERENCES[] = {
    {"1985-04-12T23:20:50.52Z", 482196050520000000, 482196050520000000, 0, false},
    {"1996-12-19T16:39:57-08:00", 851013597000000000, 851042397000000000, -480, false},
    {"1996-12-20T00:39:57Z", 851042397000000000, 851042397000000000, 0, false},
    {"1990-12-31T23:59:60Z", 662687999000000000, 662687999000000000, 0, true},
    {"1990-12-31T15:59:60-08:00", 662659199000000000, 662687999000000000, -480, true},
    {"1937-01-01T12:00:27.87+00:20", -1041335972130000000, -1041337172130000000, 20, false},
};

TEST(Rfc3339, ReferenceTimestampsReadWholeWithAndWithoutTheOffset) {
  for (const Reference& r : REFERENCES) {
    SCOPED_TRACE(r.input);
    const auto consumed = static_cast<int64_t>(r.input.size());
    bool leap = !r.is_leap;
    EXPECT_EQ(rfc3339_to_time_utc(r.input, &leap), (Time_And_Consumed{{r.utc_nsec}, consumed}));
    EXPECT_EQ(leap, r.is_leap);
    leap = !r.is_leap;
    EXPECT_EQ(rfc3339_to_time_and_offset(r.input, &leap),
              (Time_And_Offset{{r.wall_clock_nsec}, r.utc_offset, consumed}));
    EXPECT_EQ(leap, r.is_leap);
    EXPECT_EQ(rfc3339_to_time_and_offset(r.input),
              (Time_And_Offset{{r.wall_clock_nsec}, r.utc_offset, consumed}));
  }
}

// Every shorter prefix of a reference is read inside its own bytes: it fails, or it reads a
// shorter timestamp that ends within it.
TEST(Rfc3339, TruncatedReferencesNeverReadPastTheirLength) {
  for (const Reference& r : REFERENCES) {
    for (size_t length = 0; length < r.input.size(); ++length) {
      const Exact_Text text(r.input.substr(0, length));
      SCOPED_TRACE(text.view());
      const auto size = static_cast<int64_t>(length);
      const Rfc3339_Read read = _rfc3339_to_components(text.view());
      EXPECT_LE(rfc3339_to_components(text.view()).consumed, size);
      EXPECT_LE(rfc3339_to_time_and_offset(text.view()).consumed, size);
      EXPECT_LE(rfc3339_to_time_utc(text.view()).consumed, size);
      EXPECT_EQ(read.ok, read.consumed != 0);
      EXPECT_TRUE(read.consumed == 0 || (read.consumed >= 19 && read.consumed <= size));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The limits of the grammar
// ---------------------------------------------------------------------------------------------

TEST(Rfc3339, AcceptedVariantsAndWhatTheyConsume) {
  struct Case {
    std::string_view input;
    Rfc3339_Components components;
  };
  const Date_Time time_57{{1996, 12, 20}, {0, 39, 57, 0}};
  const Case cases[] = {
      {"1996-12-20t00:39:57Z", {time_57, 0, false, 20}},
      {"1996-12-20T00:39:57z", {time_57, 0, false, 19}},  // lower case: no zone designator
      {"1996-12-20T00:39:57 and more", {time_57, 0, false, 19}},
      {"1996-12-20T00:39:57+01:00xyz", {time_57, 60, false, 25}},
      {"1996-12-20T00:39:57-00:00", {time_57, 0, false, 25}},
      {"1996-12-20T00:39:57+99:99", {time_57, 6039, false, 25}},  // offsets are not range checked
      {"1996-12-20T00:39:57-23:59", {time_57, -1439, false, 25}},
      {"1996-12-20T00:39:57.123Z", {{{1996, 12, 20}, {0, 39, 57, 120000000}}, 0, false, 22}},
      {"1996-12-20T00:39:57.00Z", {time_57, 0, false, 23}},
      {"1996-12-20T00:39:57.99+01:00", {{{1996, 12, 20}, {0, 39, 57, 990000000}}, 60, false, 28}},
      {"1990-12-31T15:59:60-08:00", {{{1990, 12, 31}, {15, 59, 59, 0}}, -480, true, 25}},
      {"0000-01-01T00:00:00Z", {{{0, 1, 1}, {0, 0, 0, 0}}, 0, false, 20}},  // no Time holds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Exact_Text text(c.input);
    EXPECT_EQ(rfc3339_to_components(text.view()), c.components);
    const Rfc3339_Read read = _rfc3339_to_components(text.view());
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.consumed, c.components.consumed);
  }
}

TEST(Rfc3339, EveryGrammarFailureConsumesNothing) {
  const std::string_view cases[] = {
      "",                           // empty
      "1996-12-20T00:39:57",        // 19 bytes: too short
      "1996-12-20",                 // a date alone
      "x996-12-20T00:39:57Z",       // a non-digit in the year
      "1996-1x-20T00:39:57Z",       // ... the month
      "1996-12-2xT00:39:57Z",       // ... the day
      "1996-12-20Tx0:39:57Z",       // ... the hour
      "1996-12-20T00:3x:57Z",       // ... the minute
      "1996-12-20T00:39:5xZ",       // ... the second
      "+1996-12-20T00:39:57Z",      // a signed year
      "1996/12-20T00:39:57Z",       // the wrong separator after the year
      "1996-12/20T00:39:57Z",       // ... after the month
      "1996-12-20 00:39:57Z",       // a blank for the "T"
      "1996-12-20T00-39:57Z",       // ... after the hour
      "1996-12-20T00:39-57Z",       // ... after the minute
      "1996-12-20T00:39:57.5Z",     // one fraction digit
      "1996-12-20T00:39:57.5",      // one fraction digit and too short for two
      "1996-12-20T00:39:57.Z00",    // no fraction digit
      "1996-13-20T00:39:57Z",       // month 13
      "1996-00-20T00:39:57Z",       // month 0
      "1996-02-30T00:00:00Z",       // February 30
      "1995-02-29T00:00:00Z",       // February 29 of a common year
      "1996-12-00T00:39:57Z",       // day 0
      "1996-12-20T24:00:00Z",       // hour 24
      "1996-12-20T00:60:00Z",       // minute 60
      "1996-12-20T00:39:60Z",       // second 60 outside minute 59
      "1996-12-20T00:59:61Z",       // second 61
      "1996-12-20T00:39:57+0100",   // an offset needs six bytes
      "1996-12-20T00:39:57+01:0",   // five bytes
      "1996-12-20T00:39:57+01-00",  // the wrong separator in the offset
      "1996-12-20T00:39:57+x1:00",  // a non-digit in the offset hours
      "1996-12-20T00:39:57-01:0x",  // ... the offset minutes
      "1996-12-20T00:39:57.52+01",  // a short offset after a fraction
  };
  for (const std::string_view input : cases) {
    SCOPED_TRACE(input);
    const Exact_Text text(input);
    EXPECT_FALSE(_rfc3339_to_components(text.view()).ok);
    EXPECT_EQ(rfc3339_to_components(text.view()), Rfc3339_Components{});
    bool leap = true;
    EXPECT_EQ(rfc3339_to_time_and_offset(text.view(), &leap), Time_And_Offset{});
    EXPECT_EQ(rfc3339_to_time_utc(text.view(), &leap), Time_And_Consumed{});
    EXPECT_TRUE(leap) << "the leap flag is written only for a timestamp that reads";
  }
}

// ---------------------------------------------------------------------------------------------
// Instants outside the range of Time
// ---------------------------------------------------------------------------------------------

TEST(Rfc3339, ReadingsOutsideTheRangeOfTimeFail) {
  const std::string_view cases[] = {
      "0000-01-01T00:00:00Z",    "9999-12-31T23:59:59Z",
      "1677-09-21T00:12:43Z",     // 0.145224192 s before the first instant
      "2262-04-11T23:47:17Z",     // after the last
      "2262-04-11T23:47:16.86Z",  // after the last
  };
  for (const std::string_view input : cases) {
    SCOPED_TRACE(input);
    EXPECT_NE(rfc3339_to_components(input).consumed, 0);
    EXPECT_EQ(rfc3339_to_time_and_offset(input), Time_And_Offset{});
    EXPECT_EQ(rfc3339_to_time_utc(input), Time_And_Consumed{});
  }
  // The reading itself succeeded, so its leap flag is reported all the same.
  bool leap = false;
  EXPECT_EQ(rfc3339_to_time_utc("9999-12-31T23:59:60Z", &leap), Time_And_Consumed{});
  EXPECT_TRUE(leap);
}

// A reading inside the range whose offset carries it outside fails, rather than wrapping around
// to the other end of the range.
TEST(Rfc3339, AnOffsetThatCarriesTheInstantOutOfRangeFails) {
  struct Case {
    std::string_view input;
    Time_And_Consumed utc;
  };
  const Case cases[] = {
      {"2262-04-11T23:47:16.85-00:01", {}},
      {"2262-04-11T23:46:16.85-00:01", {{INT64_MAX - 4775807}, 28}},
      {"1677-09-21T00:13:00+00:01", {}},
      {"1677-09-21T00:14:00+00:01", {{INT64_MIN + 16854775808}, 25}},
      {"1677-09-25T00:00:00+99:99", {}},  // the largest offset, 100 h 39 min
      {"2262-04-07T20:00:00-99:99", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_NE(rfc3339_to_time_and_offset(c.input).consumed, 0);
    EXPECT_EQ(rfc3339_to_time_utc(c.input), c.utc);
  }
}

TEST(Rfc3339, TheLeapFlagIsStoredEvenWhenNoTimeHoldsTheReading) {
  bool leap = false;
  EXPECT_EQ(rfc3339_to_time_utc("0000-01-01T00:59:60Z", &leap), Time_And_Consumed{});
  EXPECT_TRUE(leap);
  EXPECT_EQ(rfc3339_to_time_and_offset("1990-12-31T23:59:60Z").consumed, 20);  // no flag asked
}

// Arbitrary bytes, mostly the ones a timestamp is made of, in blocks of their exact length.
TEST(Rfc3339, RandomTextIsReadWithinItsBytes) {
  constexpr std::string_view ALPHABET = "0123456789-:T.Z+z 0123456789";
  std::mt19937_64 random(8);
  std::string input;
  for (int i = 0; i < 20000; ++i) {
    input.assign(random() % 32, '\0');
    for (char& c : input) c = ALPHABET[random() % ALPHABET.size()];
    // Start from a valid stamp half the time, so that the later steps of the grammar are reached.
    if (i % 2 == 0)
      input.replace(0, std::min<size_t>(input.size(), 19), "2000-02-29T12:34:56", 0,
                    std::min<size_t>(input.size(), 19));
    const Exact_Text text(input);
    SCOPED_TRACE(input);
    const int64_t consumed = rfc3339_to_time_utc(text.view()).consumed;
    ASSERT_TRUE(consumed == 0 ||
                (consumed >= 19 && consumed <= static_cast<int64_t>(input.size())));
  }
}

}  // namespace
}  // namespace core::time
