/*
 * Checks the run-time pattern writer against a table of expected texts and hand-written cases,
 * then checks the compiled form against the run-time one. Tests that expect success go through
 * `written`, which sizes the buffer; tests of refusals, short buffers and huge widths call
 * `write_pattern` directly to see the raw error, position and length. The table is a text file
 * whose tab-separated rows are split by `tab_fields` and whose expected text is decoded by
 * `unescaped`. Since the compiled form is compared with `written`, its expected values are only as
 * good as the run-time tests before it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/time/layout/layout.hpp"

namespace {

using core::layout::Error;
using core::layout::write_pattern;
using core::time::Time;

// Returns the whole text whatever its length: a first call into 256 bytes either holds it or tells
// how much room a second call needs. The error is checked with EXPECT because gtest's ASSERT
// macros need a function returning void.
std::string written(std::string_view pattern, Time t, int32_t offset, std::string_view zone = {}) {
  std::string text(256, '\0');
  const auto [length, error, position] = write_pattern(text, pattern, t, offset, zone);
  EXPECT_EQ(error, Error::None) << pattern;
  // The reported length counts the bytes that did not fit too, so it is the exact size for the
  // retry, which must report the same length again.
  if (length > 256) {
    text.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(write_pattern(text, pattern, t, offset, zone).length, length);
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Undoes the table's escapes, which keep a newline or tab in the expected text from splitting a
// row or a field. A character other than `n` or `t` after a backslash stands for itself, so a
// doubled backslash gives one. A backslash must be followed by another character.
std::string unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return plain;
}

std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream{line};
  for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
  // getline yields no field after a final tab, so "a\tb\t" would give two fields instead of three.
  // Without this, a row whose expected text is empty would fail the six-field check.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// scripts/tables/strftime_table.py: glibc's strftime in the C locale, every conversion at every
// flag and at widths 1, 3 and 12, over Time's range and offsets down to a second.
TEST(PatternWriter, WritesWhatTheCLibraryWrites) {
  std::ifstream table{LAYOUT_TABLES_DIR "/strftime_table.txt"};
  ASSERT_TRUE(table.is_open());
  std::vector<std::string> patterns;
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    const std::vector<std::string> f = tab_fields(line);
    // Pattern rows must come before the rows that use them: a later row names its pattern by its
    // place in `patterns`, counted from 0 in file order.
    if (f[0] == "P") {
      patterns.push_back(f[2]);
      continue;
    }
    ASSERT_EQ(f.size(), 6U) << line;
    const Time t{std::stoll(f[1])};
    const auto offset = static_cast<int32_t>(std::stol(f[2]));
    // `at` throws on an index with no pattern read yet, so a damaged table fails the test rather
    // than reading past the vector.
    const std::string& pattern = patterns.at(std::stoul(f[4]));
    SCOPED_TRACE(f[1] + " " + f[2] + " " + pattern);
    EXPECT_EQ(written(pattern, t, offset, f[3]), unescaped(f[5]));
    ++rows;
  }
  // Guards against a table that opens but holds few or no rows, with which the loop would pass
  // having compared almost nothing.
  EXPECT_GT(rows, 500);
}

constexpr Time REFERENCE{1709622489123456789};  // 2024-03-05T07:08:09.123456789Z, a Tuesday

// The additions, and the C library's faults the writer does not copy.
TEST(PatternWriter, ExtensionsAndFaultsNotCopied) {
  struct Case {
    std::string_view pattern;
    Time t;
    int32_t offset;
    std::string_view text;
  };
  // The offsets are seconds: -45296 is -(12 * 3600 + 34 * 60 + 56), hence -12:34:56, and 19800 is
  // 5 h 30 min, which moves 07:08 to 12:38. At -59 the minutes are zero but the sign stays
  // negative.
  const Case cases[] = {
      {"%N", REFERENCE, 0, "123456789"},
      {"%1N|%3N|%6N|%9N", REFERENCE, 0, "1|123|123456|123456789"},
      {"%3N", Time{-1}, 0, "999"},  // the second before 1970, truncated
      {"%N", Time{0}, 0, "000000000"},
      {"%:z %::z", REFERENCE, 3600, "+01:00 +01:00:00"},
      {"%:z %::z", REFERENCE, -45296, "-12:34 -12:34:56"},
      {"%:z %::z %z", REFERENCE, -59, "-00:00 -00:00:59 -0000"},
      {"%10:z|%010::z|%-:z", REFERENCE, 3600, "    +01:00|0+01:00:00|+01:00"},
      {"%10z|%_10z|%-10z|%3z|%2z", REFERENCE, 3600, "+000000100|+      100|+      100|+0100|+0100"},
      {"%6z", REFERENCE, -3600, "-00100"},
      {"%^P|%#P|%^#P", REFERENCE, 0, "AM|am|am"},
      {"%012s|%12s|%-12s", Time{-5000000000}, 0, "-00000000005|          -5|          -5"},
      {"%012s", REFERENCE, 0, "001709622489"},
      {"%Y-%m-%dT%H:%M:%S.%N%:z", REFERENCE, 19800, "2024-03-05T12:38:09.123456789+05:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(written(c.pattern, c.t, c.offset), c.text);
  }
}

// The zone's name is written as given, even empty, where the C library writes its own zone's.
TEST(PatternWriter, WritesTheZoneAsGiven) {
  EXPECT_EQ(written("[%Z|%5Z|%^Z|%#Z]", REFERENCE, 0, ""), "[|     ||]");
  EXPECT_EQ(written("[%Z|%5Z|%^Z|%#Z]", REFERENCE, 0, "Cet"), "[Cet|  Cet|CET|cet]");
}

TEST(PatternWriter, RefusesWithThePositionOfTheDirective) {
  struct Case {
    std::string_view pattern;
    Error error;
    int64_t position;
  };
  // The position is that of the directive's `%`, not of the byte that made it invalid: "ab %5Q"
  // gives 3, and "%Y%5" gives 2 although the pattern ends at 4.
  const Case cases[] = {
      {"%Q", Error::Unknown_Conversion, 0},    {"ab %5Q", Error::Unknown_Conversion, 3},
      {"%+4Y", Error::Unknown_Conversion, 0},  // no "+" flag
      {"%5_d", Error::Unknown_Conversion, 0},  // flags go before the width
      {"%Y %Ed", Error::Invalid_Modifier, 3},  {"%Oa", Error::Invalid_Modifier, 0},
      {"%OY", Error::Invalid_Modifier, 0},     {"%EN", Error::Invalid_Modifier, 0},
      {"%E:z", Error::Invalid_Modifier, 0},    {"%:Y", Error::Unknown_Conversion, 0},
      {"%:::z", Error::Unknown_Conversion, 0}, {"%10N", Error::Unknown_Conversion, 0},
      {"%", Error::Incomplete_Directive, 0},   {"%Y%5", Error::Incomplete_Directive, 2},
      {"%E", Error::Incomplete_Directive, 0},  {"%_^#", Error::Incomplete_Directive, 0},
      {"%::", Error::Incomplete_Directive, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    char text[64];
    const auto result = write_pattern(text, c.pattern, REFERENCE, 0);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.position, c.position);
    // The length is 0 even when a valid directive comes first, as in "%Y %Ed".
    EXPECT_EQ(result.length, 0);
  }
}

TEST(PatternWriter, RefusesAnOffsetBeyondADay) {
  char text[64];
  // INT32_MIN has no positive counterpart in int32_t, so a range check that negated the offset
  // would overflow on it.
  for (const int32_t offset : {86400, -86400, INT32_MIN}) {
    const auto result = write_pattern(text, "%z", REFERENCE, offset);
    EXPECT_EQ(result.error, Error::Offset_Out_Of_Range);
    EXPECT_EQ(result.length, 0);
  }
  // 86399 s is 23:59:59, the largest offset accepted; `%z` drops the seconds, and `%::z` below
  // shows them.
  EXPECT_EQ(written("%z", REFERENCE, 86399), "+2359");
  EXPECT_EQ(written("%::z", REFERENCE, -86399), "-23:59:59");
}

// A short buffer gets what fits, and the length that the whole text needs; nothing past it.
TEST(PatternWriter, ShortBufferGetsThePrefixAndTheLengthNeeded) {
  // Mixes a composite directive, a padded field, a 33-byte zone name and a long literal, so the
  // cuts below fall inside each kind of piece.
  const std::string pattern = "%c|%30A|%Z| a long literal run of more than thirty-two bytes |%N";
  const std::string whole = written(pattern, REFERENCE, 0, "Central European Standard Time zz");
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    // The eight `#` past the span handed to the writer show any byte written beyond its end.
    std::string text(size + 8, '#');
    const auto result = write_pattern(std::span{text.data(), size}, pattern, REFERENCE, 0,
                                      "Central European Standard Time zz");
    EXPECT_EQ(result.length, static_cast<int64_t>(whole.size()));
    EXPECT_EQ(text.substr(0, size), whole.substr(0, size));
    EXPECT_EQ(text.substr(size), std::string(8, '#'));
  }
}

TEST(PatternWriter, HugeWidthIsCountedNotWritten) {
  char text[16];
  // The second width does not fit in 32 bits and counts as 2147483647, so the total is 4294967294,
  // itself beyond int32_t. Both fields are padded with zeros, so the 16 bytes that fit are all
  // `0`.
  const auto result = write_pattern(text, "%2147483647d%99999999999Y", REFERENCE, 0);
  EXPECT_EQ(result.error, Error::None);
  EXPECT_EQ(result.length, int64_t{2147483647} * 2);
  EXPECT_EQ(std::string_view(text, 16), std::string(16, '0'));
}

// The compiled form writes what the run-time form writes, into a roomy buffer or a short one.
TEST(CompiledPattern, WritesWhatTheRunTimeWriterWrites) {
  // The two extreme instants have offsets that push local time beyond what 64-bit nanoseconds can
  // hold, so adding the offset to the nanosecond count would overflow.
  const struct {
    Time t;
    int32_t offset;
  } instants[] = {
      {REFERENCE, 3600}, {Time{INT64_MIN}, -86399}, {Time{INT64_MAX}, 86399}, {Time{-1}, -59}};
  for (const auto& instant : instants) {
    const Time t = instant.t;
    const int32_t offset = instant.offset;
    SCOPED_TRACE(t._nsec);
    char text[128];
    // The pattern is a template argument that cannot be deduced from the call, hence the explicit
    // `template operator()` below.
    const auto check = [&]<core::layout::detail::Pattern_Text P>(std::size_t size) {
      const auto compiled = write_pattern<P>(std::span{text, size}, t, offset, "CET");
      EXPECT_EQ(compiled.error, Error::None);
      const std::string expected = written(P.view(), t, offset, "CET");
      EXPECT_EQ(compiled.length, static_cast<int64_t>(expected.size())) << P.view();
      // With 10 bytes only the prefix can be compared, while the length must still be that of the
      // full text.
      const std::size_t shown = std::min(size, expected.size());
      EXPECT_EQ(std::string_view(text, shown), expected.substr(0, shown)) << P.view();
    };
    for (const std::size_t size : {std::size_t{128}, std::size_t{10}}) {
      check.template operator()<"%Y-%m-%dT%H:%M:%S.%N%:z">(size);
      check.template operator()<"%Y-%m-%d %H:%M:%S %z">(size);
      check.template operator()<"%c %^a %#B %-e %_j %10s %G-W%V-%u %U %W %Z %::z %%">(size);
      check.template operator()<"%012F|%_5H|%-I%p|%3N|%6z">(size);
      check.template operator()<"">(size);  // compiles, and writes nothing
    }
  }
}

// The offset is known only at run time, so a pattern checked by the compiler can still be refused
// here.
TEST(CompiledPattern, RefusesAnOffsetBeyondADay) {
  char text[64];
  const auto result = write_pattern<"%F">(text, REFERENCE, 86400);
  EXPECT_EQ(result.error, Error::Offset_Out_Of_Range);
}

}  // namespace
