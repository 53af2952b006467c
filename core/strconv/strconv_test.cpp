/*
 * Pins the text that integers and floats turn into, mainly through tables of input and expected
 * output, with each row traced so that a failure names its values. Integer tests also check where
 * the text lies, since it is built from the right end of the buffer. Float tests concentrate on
 * rounding, the width the value is read at and buffers too small for the result.
 */
#include "core/strconv/strconv.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace core::strconv {
namespace {

constexpr std::string_view UPPER = "0123456789ABCDEF";

struct Bits_Case {
  uint64_t value;
  int base;
  bool is_signed;
  int bit_size;
  Int_Flags flags;
  std::string_view expected;
};

TEST(AppendBits, WritesSignPrefixAndDigits) {
  constexpr uint64_t minus_one = ~uint64_t{0};
  const Bits_Case cases[] = {
      {0, 10, true, 64, {}, "0"},
      {42, 10, true, 64, {}, "42"},
      {static_cast<uint64_t>(-42), 10, true, 64, {}, "-42"},
      {static_cast<uint64_t>(INT64_MIN), 10, true, 64, {}, "-9223372036854775808"},
      {minus_one, 10, false, 64, {}, "18446744073709551615"},
      // The pattern is read at its width: 0xFF is -1 as a signed byte, 255 as an unsigned one.
      {0xFF, 10, true, 8, {}, "-1"},
      {0xFF, 10, false, 8, {}, "255"},
      {0x80, 10, true, 8, {}, "-128"},
      {0x1FF, 10, false, 8, {}, "255"},
      {0x8000, 10, true, 16, {}, "-32768"},
      {0xFFFFFFFF, 10, true, 32, {}, "-1"},
      {minus_one, 10, true, 7, {}, "-1"},  // an odd size reads all 64 bits
      {5, 2, false, 64, {.prefix = true}, "0b101"},
      {8, 8, false, 64, {.prefix = true}, "0o10"},
      {12, 12, false, 64, {.prefix = true}, "0z10"},
      {11, 12, false, 64, {}, "b"},
      {255, 16, false, 64, {.prefix = true}, "0xff"},
      {static_cast<uint64_t>(-255), 16, true, 64, {.prefix = true}, "-0xff"},
      {255, 10, false, 64, {.prefix = true}, "255"},  // base 10 has no prefix
      {35, 36, false, 64, {}, ""},                    // base 36 is out of range
      {5, 10, true, 64, {.plus = true}, "+5"},
      {0, 10, true, 64, {.plus = true}, "+0"},
      {static_cast<uint64_t>(-5), 10, true, 64, {.plus = true}, "-5"},
      {minus_one,
       2,
       false,
       64,
       {.prefix = true, .plus = true},
       "+0b1111111111111111111111111111111111111111111111111111111111111111"},
      {31, 32, false, 64, {}, "v"},
  };
  for (const Bits_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " base " << c.base << " size " << c.bit_size);
    // Exactly the smallest buffer append_bits accepts; the row of 64 ones with prefix and plus
    // fills it: 1 + 2 + 64 = 67.
    std::array<char, APPEND_BITS_MAX> buffer{};
    const std::string_view text =
        append_bits(buffer, c.value, c.base, c.is_signed, c.bit_size, DIGITS, c.flags);
    EXPECT_EQ(text, c.expected);
    if (!text.empty()) {
      EXPECT_EQ(text.data() + text.size(), buffer.data() + buffer.size());
    }
  }
}

TEST(AppendBits, UsesTheGivenDigitTable) {
  std::array<char, 80> buffer{};
  // The table changes the digits but not the prefix, whose x stays lower-case.
  EXPECT_EQ(append_bits(buffer, 0xBEEF, 16, false, 64, UPPER, {.prefix = true}), "0xBEEF");
}

TEST(AppendBits, RefusesWhatItCannotWriteSafely) {
  std::array<char, APPEND_BITS_MAX - 1> small{};
  // One byte below the limit is refused even for a single digit, as the size check does not look
  // at the value.
  EXPECT_EQ(append_bits(small, 1, 10, false, 64, DIGITS), "");
  std::array<char, APPEND_BITS_MAX> buffer{};
  EXPECT_EQ(append_bits(buffer, 15, 16, false, 64, "0123456789"), "");  // table too short
  EXPECT_EQ(append_bits(buffer, 1, 1, false, 64, DIGITS), "");
  EXPECT_EQ(append_bits(buffer, 1, 33, false, 64, DIGITS), "");
}

TEST(WriteDecimal, WritesEveryLengthLeftwardsFromTheEnd) {
  uint64_t power = 1;
  for (int64_t digits = 1; digits <= DECIMAL_MAX; ++digits, power *= 10) {
    // The first and the last value of each length, and one in between.
    const uint64_t last = digits == DECIMAL_MAX ? UINT64_MAX : power * 10 - 1;
    // One digit gives 0, 1 and 9; two give 10, 13 and 99. At twenty digits the middle value is
    // about 1.33 * 10^19, still below UINT64_MAX, which serves as the last value because 10^20 - 1
    // does not fit in 64 bits.
    for (const uint64_t value : {power == 1 ? 0 : power, power + power / 3, last}) {
      SCOPED_TRACE(value);
      std::array<char, DECIMAL_MAX> buffer{};
      char* const end = buffer.data() + buffer.size();
      char* const first = write_decimal(end, value);
      EXPECT_EQ(std::string(first, end), std::to_string(value));
      EXPECT_EQ(decimal_length(value), end - first);
      EXPECT_EQ(decimal_length(value), digits);
    }
  }
}

// The neighbours 9 and 10 both have bit width 4 and so the same guess of 1; the comparison with
// 10^1 is what separates them.
static_assert(decimal_length(0) == 1 && decimal_length(9) == 1 && decimal_length(10) == 2);
static_assert(decimal_length(99) == 2 && decimal_length(100) == 3);
// Bit width 64 gives the guess 64 * 1233 >> 12 = 19, and the value is at least 10^19, so the
// length is 20.
static_assert(decimal_length(UINT64_MAX) == 20);

struct Float_Case {
  double value;
  char format;
  int precision;
  std::string_view expected;
};

TEST(AppendFloat, RoundsTheExactValueWithTiesToEven) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // 1024 - 1/1024 is 1023.9990234375, so rounding to two decimals carries all the way up to
  // 1024.00. -0.0 keeps its minus because the sign bit is tested, not value < 0.
  const Float_Case cases[] = {
      {1.125, 'f', 2, "+1.12"},  // exact tie, 2 is even
      {1.375, 'f', 2, "+1.38"},  // exact tie, 8 is even
      {1152.0 / 1024, 'f', 2, "+1.12"},
      {1.5, 'f', 2, "+1.50"},
      {2.5, 'f', 0, "+2"},
      {3.5, 'f', 0, "+4"},
      {0.5, 'f', 0, "+0"},
      // 0.1 is a little above one tenth, and 0.15 a little below 0.15.
      {0.15, 'f', 1, "+0.1"},
      {0.25, 'f', 1, "+0.2"},
      {1024.0 - 1.0 / 1024, 'f', 2, "+1024.00"},
      {-2.0, 'f', 2, "-2.00"},
      {-0.0, 'f', 1, "-0.0"},
      {48, 'f', 0, "+48"},
      {1e21, 'f', 0, "+1000000000000000000000"},
      {1.5, 'e', 3, "+1.500e+00"},
      {0.1, 'g', -1, "+0.1"},
      {1e100, 'g', -1, "+1e+100"},
      {inf, 'f', 2, "+Inf"},
      {-inf, 'e', 2, "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), 'f', 2, "NaN"},
      {1.0, 'x', 2, ""},
  };
  for (const Float_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << ' ' << c.format << c.precision);
    std::array<char, 64> buffer{};
    EXPECT_EQ(append_float(buffer, c.value, c.format, c.precision), c.expected);
  }
}

TEST(AppendFloat, ThirtyTwoBitsGiveTheShortestTextOfTheFloat) {
  std::array<char, 64> buffer{};
  // Same float, two widths: at 32 the shortest digits need to identify a float, at 64 the widened
  // double, which takes seventeen digits.
  EXPECT_EQ(append_float(buffer, 0.1, 'g', -1, 32), "+0.1");
  EXPECT_EQ(append_float(buffer, static_cast<float>(0.1), 'g', -1, 64), "+0.10000000149011612");
  EXPECT_EQ(append_float(buffer, 1.0 / 3, 'f', 3, 32), "+0.333");
  EXPECT_EQ(append_float(buffer, 1e300, 'g', -1, 32), "+Inf");
}

TEST(AppendFloat, GivesNothingWhenTheTextDoesNotFit) {
  std::array<char, 5> buffer{};
  // Five characters fill the five bytes exactly, as no terminating zero is written; 125.5 needs
  // six.
  EXPECT_EQ(append_float(buffer, 12.5, 'f', 1), "+12.5");
  EXPECT_EQ(append_float(buffer, 125.5, 'f', 1), "");
  EXPECT_EQ(append_float(std::span<char>{}, 1.0, 'f', 0), "");
  std::array<char, 3> tiny{};
  // "-Inf" needs four bytes and has its own size check, apart from the one std::to_chars makes for
  // digits.
  EXPECT_EQ(append_float(tiny, -std::numeric_limits<double>::infinity(), 'f', 0), "");
}

}  // namespace
}  // namespace core::strconv
