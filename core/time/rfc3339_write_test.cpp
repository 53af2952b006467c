#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "core/strings/strings.hpp"
#include "core/time/exact_text_testing.hpp"
#include "core/time/time.hpp"

namespace core::time {
namespace {

constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr int64_t NANOS_PER_MINUTE = 60 * NANOS_PER_SECOND;

using test_support::Exact_Text;

std::string written(Time t, int64_t utc_offset, int64_t fraction) {
  std::array<char, RFC3339_MAX_LENGTH> text{};
  const int64_t length = time_to_rfc3339(text, t, utc_offset, fraction);
  return {text.data(), static_cast<size_t>(length)};
}

// The same text by another road: the local reading exactly in 128 bits, its calendar view by
// std::chrono, the fields by snprintf.
std::string independently_written(Time t, int64_t utc_offset, int64_t fraction) {
  using namespace std::chrono;
  const __int128 local = __int128{t._nsec} + __int128{utc_offset} * NANOS_PER_MINUTE;
  __int128 seconds = local / NANOS_PER_SECOND;
  auto nanos = static_cast<int64_t>(local % NANOS_PER_SECOND);
  if (nanos < 0) {
    nanos += NANOS_PER_SECOND;
    seconds -= 1;
  }
  const sys_seconds second{std::chrono::seconds{static_cast<int64_t>(seconds)}};
  const sys_days day = floor<days>(second);
  const year_month_day ymd{day};
  const hh_mm_ss<std::chrono::seconds> clock{second - day};
  char text[64];
  int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", int{ymd.year()}, unsigned{ymd.month()},
      unsigned{ymd.day()}, static_cast<int>(clock.hours().count()),
      static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%09d", static_cast<int>(nanos));
  int kept = static_cast<int>(fraction);
  if (fraction == RFC3339_SHORTEST) {
    kept = 9;
    while (kept > 0 && digits[kept - 1] == '0') --kept;
  }
  if (kept > 0) length += std::snprintf(text + length, 16, ".%.*s", kept, digits);
  if (utc_offset == 0) {
    std::snprintf(text + length, 8, "Z");
  } else {
    const int64_t magnitude = utc_offset < 0 ? -utc_offset : utc_offset;
    std::snprintf(text + length, 8, "%c%02d:%02d", utc_offset < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  }
  return text;
}

// The instant truncated to the digits written: the fraction is cut, which floors the instant.
// Within a second of the start of Time that may leave the range, and the text then names an
// instant before it.
Time_Result truncated(Time t, int64_t digits) {
  int64_t unit = 1;
  for (int64_t d = digits; d < 9; ++d) unit *= 10;
  return time_truncate(t, Duration{unit});
}

TEST(Rfc3339Writer, AgreesWithSnprintfAndReadsBack) {
  std::mt19937_64 random{3339};
  std::uniform_int_distribution<int64_t> offsets{-1439, 1439};
  std::uniform_int_distribution<int64_t> fractions{RFC3339_SHORTEST, 9};
  // Random instants, with now and then a round one, whose shortest fraction is short.
  const Time ends[] = {MIN_TIME, MAX_TIME, {0}, {-1}, {1}};
  for (int i = 0; i < 1000000; ++i) {
    Time t{static_cast<int64_t>(random())};
    if (i % 4 == 1) t = time_truncate_saturating(t, Duration{int64_t{1000} << (i % 20)});
    if (i < 5 * 3) t = ends[i / 3];
    const int64_t offset = i % 3 == 0 ? 0 : offsets(random);
    const int64_t fraction = fractions(random);
    const std::string text = written(t, offset, fraction);
    ASSERT_EQ(text, independently_written(t, offset, fraction))
        << t._nsec << " " << offset << " " << fraction;

    const int64_t digits = fraction == RFC3339_SHORTEST ? 9 : fraction;
    const Rfc3339_Parsed read = parse_rfc3339(Exact_Text{text}.view());
    const auto [expected, representable] = truncated(t, digits);
    if (!representable) {
      ASSERT_EQ(read, Rfc3339_Parsed{}) << text;
      continue;
    }
    ASSERT_EQ(read, (Rfc3339_Parsed{expected, offset, false, static_cast<int64_t>(text.size())}))
        << text;
  }
}

// The offset's hours come from a multiplication that holds only below a day: every offset, at
// both ends of Time.
TEST(Rfc3339Writer, WritesEveryOffset) {
  for (const Time t : {MIN_TIME, MAX_TIME}) {
    for (int64_t offset = -1439; offset <= 1439; ++offset) {
      ASSERT_EQ(written(t, offset, 9), independently_written(t, offset, 9)) << offset;
    }
  }
}

TEST(Rfc3339Writer, RefusesWhatItCannotWrite) {
  std::array<char, RFC3339_MAX_LENGTH> text{};
  EXPECT_EQ(time_to_rfc3339(text, MAX_TIME, 1439, 9), 35);
  EXPECT_EQ(time_to_rfc3339(text, MAX_TIME, 1440, 9), 0);
  EXPECT_EQ(time_to_rfc3339(text, MAX_TIME, -1440, 9), 0);
  EXPECT_EQ(time_to_rfc3339(text, MAX_TIME, 0, 10), 0);
  EXPECT_EQ(time_to_rfc3339(text, MAX_TIME, 0, -2), 0);
  // Exactly the length is enough; a byte less writes nothing at all.
  for (const auto& [t, fraction, length] :
       {std::tuple{Time{0}, int64_t{RFC3339_SHORTEST}, 20},
        std::tuple{Time{1}, int64_t{RFC3339_SHORTEST}, 30}, std::tuple{Time{1}, int64_t{3}, 24}}) {
    std::array<char, 40> buffer{};
    buffer.fill('#');
    EXPECT_EQ(
        time_to_rfc3339(std::span{buffer.data(), static_cast<size_t>(length) - 1}, t, 0, fraction),
        0);
    EXPECT_EQ(std::string_view(buffer.data(), buffer.size()), std::string(40, '#'));
    EXPECT_EQ(
        time_to_rfc3339(std::span{buffer.data(), static_cast<size_t>(length)}, t, 0, fraction),
        length);
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '#');
  }
}

// A builder that appends whatever it is given, as core::strings::String_Builder does.
struct Text_Builder {
  std::string text;
};

int64_t write_bytes(Text_Builder& builder, std::span<const std::byte> bytes) {
  builder.text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return static_cast<int64_t>(bytes.size());
}

TEST(Rfc3339Writer, AppendsToABuilder) {
  Text_Builder builder{"at "};
  EXPECT_EQ(append_rfc3339(builder, {1500000000}, -480, RFC3339_SHORTEST), 27);
  EXPECT_EQ(builder.text, "at 1969-12-31T16:00:01.5-08:00");
  EXPECT_EQ(append_rfc3339(builder, {0}, 0, 11), 0);
  EXPECT_EQ(builder.text, "at 1969-12-31T16:00:01.5-08:00");
}

TEST(Rfc3339Writer, AppendsToAStringBuilder) {
  strings::String_Builder builder;
  (void)strings::builder_init_none(builder);
  EXPECT_EQ(append_rfc3339(builder, MAX_TIME, 1439, 9), 35);
  EXPECT_EQ(append_rfc3339(builder, {0}, 0, RFC3339_SHORTEST), 20);
  EXPECT_EQ(strings::to_string(builder), "2262-04-12T23:46:16.854775807+23:591970-01-01T00:00:00Z");
  strings::builder_destroy(builder);
}

TEST(Rfc3339FullReader, AcceptsTheWholeGrammar) {
  struct Case {
    std::string_view text;
    Rfc3339_Parsed parsed;
  };
  const Case cases[] = {
      {"1985-04-12T23:20:50.52Z", {{482196050520000000}, 0, false, 23}},
      {"1985-04-12t23:20:50.52z", {{482196050520000000}, 0, false, 23}},
      {"1996-12-19T16:39:57-08:00", {{851042397000000000}, -480, false, 25}},
      {"1996-12-20T00:39:57Z", {{851042397000000000}, 0, false, 20}},
      {"1990-12-31T23:59:60Z", {{662687999000000000}, 0, true, 20}},
      {"1990-12-31T15:59:60.5-08:00", {{662687999500000000}, -480, true, 27}},
      {"1937-01-01T12:00:27.87+00:20", {{-1041337172130000000}, 20, false, 28}},
      {"2000-01-01T00:00:00.123456789Z", {{946684800123456789}, 0, false, 30}},
      {"2000-01-01T00:00:00.1Z", {{946684800100000000}, 0, false, 22}},
      {"2000-01-01T00:00:00.1234567891234Z", {{946684800123456789}, 0, false, 34}},
      {"2000-01-01T00:00:00.999999999999Z", {{946684800999999999}, 0, false, 33}},
      {"2000-01-01T00:00:00-00:00", {{946684800000000000}, 0, false, 25}},
      {"2000-01-01T00:00:00+23:59", {{946684800000000000 - 1439 * 60000000000}, 1439, false, 25}},
      {"2000-01-01T00:00:00Zxyz", {{946684800000000000}, 0, false, 20}},  // the rest is left
      {"2000-01-01T00:00:00+01:00:00", {{946681200000000000}, 60, false, 25}},
      {"2262-04-11T23:47:16.854775807Z", {MAX_TIME, 0, false, 30}},
      {"1677-09-21T00:12:43.145224192Z", {MIN_TIME, 0, false, 30}},
      {"1677-09-20T00:13:43.145224192-23:59", {MIN_TIME, -1439, false, 35}},
      {"2262-04-12T23:46:16.854775807+23:59", {MAX_TIME, 1439, false, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_rfc3339(Exact_Text{c.text}.view()), c.parsed);
  }
}

TEST(Rfc3339FullReader, RejectsEverythingElseWithNothingConsumed) {
  const std::string_view rejected[] = {
      "",
      "2000-01-01T00:00:00",             // no zone designator
      "2000-01-01T00:00:00.Z",           // a point without digits
      "2000-01-01T00:00:00.",            // a point at the end
      "2000-01-01T00:00:00.5",           // no zone after the fraction
      "2000-01-01T00:00:00x",            // not a designator
      "2000-01-01 00:00:00Z",            // a blank for the T
      "2000-01-01T00:00:00+24:00",       // offset hours 00..23
      "2000-01-01T00:00:00+23:60",       // offset minutes 00..59
      "2000-01-01T00:00:00+0100",        // the colon is required
      "2000-01-01T00:00:00+01:0",        // short
      "2000-01-01T00:00:00+1:00",        // short
      "2000-01-01T24:00:00Z",            // hour 24
      "2000-01-01T23:60:00Z",            // minute 60
      "2000-01-01T23:58:60Z",            // second 60 outside minute 59
      "2000-01-01T23:59:61Z",            // second 61
      "2023-02-29T00:00:00Z",            // not a leap year
      "2000-13-01T00:00:00Z",            // month 13
      "2000-00-01T00:00:00Z",            // month 0
      "2000-01-00T00:00:00Z",            // day 0
      "200-01-01T00:00:00Z",             // a short year
      "+2000-01-01T00:00:00Z",           // a sign
      "2000-1-01T00:00:00Z",             // a short month
      "2000/01/01T00:00:00Z",            // other separators
      "2000-01-01T00-00-00Z",            // other separators
      "1677-09-21T00:12:43.145224191Z",  // a nanosecond before Time
      "2262-04-11T23:47:16.854775808Z",  // a nanosecond after Time
      "2262-04-12T00:00:00Z",            // the day after
      "0000-01-01T00:00:00Z",            // a valid date long before Time
      "9999-12-31T23:59:59Z",            // and long after
      "1677-09-20T00:13:43.145224191-23:59",
  };
  for (const std::string_view text : rejected) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_rfc3339(Exact_Text{text}.view()), Rfc3339_Parsed{});
  }
}

// Every proper prefix of a timestamp fails, read from a block of exactly its length: no read
// strays past the end (the sanitizer build checks that).
TEST(Rfc3339FullReader, EveryTruncationFailsWithoutReadingPastTheEnd) {
  const std::string_view texts[] = {
      "1985-04-12T23:20:50.52Z",
      "1996-12-19T16:39:57-08:00",
      "2000-01-01T00:00:00.1234567891234+01:30",
      "1990-12-31T23:59:60z",
  };
  for (const std::string_view text : texts) {
    for (size_t length = 0; length < text.size(); ++length) {
      SCOPED_TRACE(text.substr(0, length));
      EXPECT_EQ(parse_rfc3339(Exact_Text{text.substr(0, length)}.view()), Rfc3339_Parsed{});
    }
    EXPECT_EQ(parse_rfc3339(Exact_Text{text}.view()).consumed, static_cast<int64_t>(text.size()));
  }
}

// The whole-text reader takes a text that is one timestamp and nothing else.
TEST(Rfc3339TextReader, ReadsAWholeTimestampAndNothingElse) {
  struct Case {
    std::string_view text;
    Rfc3339_Text expected;
  };
  const Case cases[] = {
      {"1985-04-12T23:20:50.52+02:00", {{482188850520000000}, 120, true}},
      {"2000-01-01T00:00:00.123456789Z", {{946684800123456789}, 0, true}},
      {"2000-01-01T00:00:00.123456789Zx", {}},  // a byte after the timestamp
      {"2000-01-01T00:00:00Z ", {}},
      {"2000-01-01T00:00:00+01:00\n", {}},
      {"2000-01-01T00:00:00", {}},  // no zone
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_rfc3339_text(Exact_Text{c.text}.view()), c.expected);
  }
}

// The reader the program's checks fix is unchanged beside it: two fraction digits only.
TEST(Rfc3339FullReader, LeavesTheFixedReaderAsItIs) {
  const auto [t, consumed] = rfc3339_to_time_utc("2000-01-01T00:00:00.123456789Z");
  EXPECT_EQ(t._nsec, 946684800120000000);
  EXPECT_EQ(consumed, 22);
  EXPECT_EQ(rfc3339_to_time_utc("2000-01-01T00:00:00.1Z").consumed, 0);
}

}  // namespace
}  // namespace core::time
