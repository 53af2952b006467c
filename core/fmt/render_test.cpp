// The renderings of integers, memory sizes, text, booleans, runes, enumerations, pointers,
// floats, records and type names.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/fmt/args_testing.hpp"
#include "core/fmt/fmt.hpp"
#include "core/fmt/internal.hpp"
#include "core/io/stream_testing.hpp"

namespace core::fmt {
namespace {

using base::runtime::Source_Code_Location;
using test_support::Args;
using test_support::format_text;
using time::Month;

// One row of a table: a format, its arguments and the exact bytes the rendering must give. The
// format is only a view, so it has to point at text that outlives the table, as the string
// literals in these rows do.
struct Render_Case {
  std::string_view format;
  Args args;
  std::string expected;
};

// Renders each row through the interpreter and compares it byte for byte. EXPECT_EQ rather than
// ASSERT_EQ lets the rows after a failing one still run, and the trace names the format, because
// the reported line is the same for every row of every table.
void expect_all(std::span<const Render_Case> cases) {
  for (const Render_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.format << '"');
    EXPECT_EQ(format_text(c.format, c.args), c.expected);
  }
}

// A width counts the sign, and its zeros go between a minus sign and the digits: -5 at width 4 is
// "-005". The blank flag fills with spaces before the sign instead, and the "-" flag moves the
// fill to the right even when it is zeros, so 5 becomes "5000". Precision 0 leaves the value 0
// with no digits at all, so "%3.0d" shows only its three fill zeros.
TEST(RenderInt, DecimalWithWidthSignAndPadding) {
  const Render_Case cases[] = {
      {"%v", Args{0}, "0"},
      {"%v", Args{-42}, "-42"},
      {"%d", Args{INT64_MIN}, "-9223372036854775808"},
      {"%v", Args{UINT64_MAX}, "18446744073709551615"},
      {"%v", Args{int8_t{-128}}, "-128"},
      {"%v", Args{uint8_t{255}}, "255"},
      {"%v", Args{int16_t{-32768}}, "-32768"},
      {"%i|%w", Args{7, 7}, "7|7"},
      {"%4d", Args{int64_t{1900}}, "1900"},
      {"%4d", Args{5}, "0005"},
      {"%4d", Args{-5}, "-005"},
      {"%4d", Args{12345}, "12345"},
      {"%2d", Args{int8_t{1}}, "01"},
      {"%2d", Args{Month::March}, "03"},
      {"% 4d", Args{5}, "   5"},
      {"% 4d", Args{-5}, "  -5"},
      {"%-4d", Args{5}, "5000"},
      {"%-4d", Args{-5}, "-500"},
      {"% -4d", Args{5}, "5   "},
      {"%04d", Args{5}, "0005"},  // "0" changes nothing
      {"%+d", Args{5}, "+5"},
      {"%+d", Args{-5}, "-5"},
      {"%+4d", Args{5}, "00+5"},  // only "-" moves before the zeros
      {"%.0d", Args{0}, ""},
      {"%3.0d", Args{0}, "000"},
      {"%.0d", Args{7}, "7"},
      {"%.5d", Args{42}, "42"},
  };
  expect_all(cases);
}

// Decimals through the interpreter and through fmt_value directly write what C's "%0*lld"
// writes.
TEST(RenderInt, DecimalsAgreeWithZeroFilledPrintf) {
  // The values sit on both sides of powers of ten, where the digit count changes, and at both ends
  // of the 64-bit range; the magnitude of INT64_MIN does not fit in an int64_t. Those with long
  // runs of inner zeros, such as 1000000000000000001, would come out too short if digits were
  // written in groups without each group's leading zeros.
  const int64_t values[] = {0,
                            1,
                            -1,
                            9,
                            10,
                            -10,
                            99,
                            100,
                            -100,
                            12345,
                            -12345,
                            INT64_MAX,
                            INT64_MIN,
                            -128,
                            255,
                            1023,
                            99999999,
                            100000000,
                            -100000001,
                            1234567890123456,
                            9999999999999999,
                            10000000000000000,
                            1000000000000000000,
                            1000000000000000001,
                            -1000000010000000100};
  // Here -1 means that no width is given. INT64_MAX has 19 digits and INT64_MIN takes 20
  // characters with its sign, so 19 to 21 straddle the longest outputs, while 300 calls for a fill
  // far longer than any number.
  const int64_t widths[] = {-1, 0, 1, 2, 3, 4, 5, 19, 20, 21, 300};
  for (const int64_t value : values) {
    for (const int64_t width : widths) {
      SCOPED_TRACE(testing::Message() << value << " width " << width);
      std::string expected(400, '\0');
      // snprintf fills the buffer while the argument of resize is evaluated, and its return value
      // then trims the string to the text without the terminator. The 400 bytes leave room for the
      // widest case, 300 characters. C reads a negative "*" width as the "-" flag with the
      // positive width, so -1 pads nothing and agrees with a plain "%d".
      expected.resize(static_cast<size_t>(std::snprintf(expected.data(), expected.size(), "%0*lld",
                                                        static_cast<int>(width),
                                                        static_cast<long long>(value))));
      const std::string format = width < 0 ? "%d" : "%" + std::to_string(width) + "d";
      EXPECT_EQ(format_text(format, Args{value}), expected);

      io::test_support::Recording_Stream out;
      Call call{.output = {.sink = out.stream()}};
      // The second route skips the parsing of a format and hands over a ready directive. When
      // width_given is false, the -1 still stored in width must have no effect on the output. The
      // stream is new for each pair, so its text holds this one rendering only.
      const Directive directive{.width_given = width >= 0, .width = width};
      fmt_value(call, directive, make_argument(value), 'd');
      EXPECT_EQ(out.text, expected);
    }
  }
}

// Negative numbers show a sign and a magnitude, not two's complement bits: int8_t -1 in binary is
// "-1". The sign comes before the prefix, as in "-0xff". The prefix counts towards the width and
// the zeros go in front of it: "0xff" is four characters, so "%#6x" puts two zeros before it. The
// verb z writes base 12, where 11 is "b" and 12 is "10".
TEST(RenderInt, OtherBasesAndPrefixes) {
  const Render_Case cases[] = {
      {"%b", Args{5}, "101"},         {"%#b", Args{5}, "0b101"},
      {"%o", Args{8}, "10"},          {"%#o", Args{8}, "0o10"},
      {"%z", Args{11}, "b"},          {"%#z", Args{12}, "0z10"},
      {"%x", Args{255}, "ff"},        {"%#x", Args{255}, "0xff"},
      {"%#X", Args{255}, "0xFF"},     {"%X", Args{48879}, "BEEF"},
      {"%x", Args{-255}, "-ff"},      {"%#x", Args{-255}, "-0xff"},
      {"%b", Args{int8_t{-1}}, "-1"}, {"%x", Args{uint8_t{0xAB}}, "ab"},
      {"%#6x", Args{255}, "000xff"},
  };
  expect_all(cases);
}

// 0x10FFFF is the last code point. One past it, "%c" writes the replacement character U+FFFD,
// while "%U" reports a bad verb, as it does for -1. Unlike the width of "%#6x", that of "%6U"
// covers the digits alone, so the "U+" comes on top of the six.
TEST(RenderInt, CharactersAndCodePoints) {
  const Render_Case cases[] = {
      {"%c", Args{65}, "A"},
      {"%r", Args{0x20AC}, "\xE2\x82\xAC"},
      {"%c", Args{0x110000}, "\xEF\xBF\xBD"},
      {"%U", Args{65}, "U+41"},
      {"%U", Args{0x10FFFF}, "U+10FFFF"},
      {"%6U", Args{65}, "U+000041"},
      {"%U", Args{-1}, "%!U(int=-1)"},
      {"%U", Args{0x110000}, "%!U(int=1114112)"},
      {"%q", Args{65}, "%!q(int=65)"},
      {"%s", Args{int64_t{1}}, "%!s(i64=1)"},
  };
  expect_all(cases);
}

// The unit is chosen before rounding: 1048575 is one byte short of a mebibyte, so it stays in kib
// and then rounds up to "1024.00kib". Plain bytes show no decimals unless a precision asks for
// them, and larger units show two. The width counts the unit as well: "-1.50kib" has eight
// characters, so "%-9m" adds one zero after the unit.
TEST(RenderMemory, ScalesToTheLargestUnitBelow1024) {
  const Render_Case cases[] = {
      {"%m", Args{0}, "0b"},
      {"%m", Args{48}, "48b"},
      {"%m", Args{1023}, "1023b"},
      {"%m", Args{1024}, "1.00kib"},
      {"%m", Args{1152}, "1.12kib"},  // 1.125: a tie, to the even digit
      {"%m", Args{1536}, "1.50kib"},
      {"%m", Args{1048575}, "1024.00kib"},
      {"%m", Args{1048576}, "1.00mib"},
      {"%m", Args{int64_t{1} << 30}, "1.00gib"},
      {"%m", Args{int64_t{1} << 40}, "1.00tib"},
      {"%m", Args{int64_t{1} << 50}, "1.00pib"},
      {"%m", Args{int64_t{1} << 60}, "1.00eib"},
      {"%m", Args{UINT64_MAX}, "16.00eib"},
      {"%m", Args{INT64_MIN}, "-8.00eib"},
      {"%m", Args{-2048}, "-2.00kib"},
      {"%m", Args{-48}, "-48b"},
      {"%#m", Args{48}, "48 b"},
      {"%#m", Args{1536}, "1.50 kib"},
      {"%M", Args{1536}, "1.50KiB"},
      {"%#M", Args{int64_t{1} << 30}, "1.00 GiB"},
      {"%.1m", Args{1536}, "1.5kib"},
      {"%.0m", Args{1536}, "2kib"},
      {"%.3m", Args{48}, "48.000b"},
      {"%+m", Args{48}, "+48b"},
      {"%9m", Args{1536}, "001.50kib"},
      {"% 9m", Args{1536}, "  1.50kib"},
      {"%-9m", Args{-1536}, "-1.50kib0"},
      {"%m", Args{uint8_t{200}}, "200b"},
      {"%.300m", Args{48}, "%!(BAD PRECISION)"},
  };
  expect_all(cases);
}

// Text is filled with blanks where integers get zeros, with or without the blank flag. In
// hexadecimal each byte is a number of its own: 0x01 gives a single "1", hence "FF1", and a width
// applies to every byte, so "%4x" turns "hi" into "0068" and "0069". A null C string renders as
// empty text.
TEST(RenderText, StringsFillWithBlanks) {
  const std::string owned = "std";
  const char* const c_text = "c text";
  const char* const null_text = nullptr;
  const char array[8] = "arr";
  const Render_Case cases[] = {
      {"%v", Args{"ab"}, "ab"},
      {"%s", Args{owned}, "std"},
      {"%v", Args{c_text}, "c text"},
      {"[%v]", Args{null_text}, "[]"},
      {"%v|", Args{make_argument(array)}, "arr|"},  // the text before the first NUL
      {"%5s", Args{"ab"}, "   ab"},
      {"%-5s", Args{"ab"}, "ab   "},
      {"% 5s", Args{"ab"}, "   ab"},
      {"%1s", Args{"ab"}, "ab"},
      {"%5s", Args{"\xC2\xB5"}, "   \xC2\xB5"},  // filled by bytes, not characters
      {"%x", Args{"hi"}, "6869"},
      {"% x", Args{"hi"}, "68 69"},
      {"%X", Args{"\xFF\x01"}, "FF1"},
      {"% X", Args{"\xFF\x01"}, "FF 1"},
      {"%4x", Args{"hi"}, "00680069"},
      {"%q", Args{"a\"b\n"}, R"("a\"b\n")"},
      {"%w", Args{"x"}, R"("x")"},
      {"%d", Args{"abc"}, "%!d(string=abc)"},
      {"%d", Args{c_text}, "%!d(cstring=c text)"},
      {"%d", Args{owned}, "%!d(string=std)"},
  };
  expect_all(cases);
}

// The three calls share one Call, so both the text and the byte count add up: a limit of 2 lets
// "ab" through, -1 lets nothing through, and 100 is more than "xyz" needs, which makes 2 + 0 + 3 =
// 5 bytes.
TEST(RenderText, ALengthLimitCutsTheText) {
  io::test_support::Recording_Stream out;
  Call call{.output = {.sink = out.stream()}};
  call.length_limit = 2;
  fmt_string(call, {}, "abcdef", 's');
  call.length_limit = -1;
  fmt_string(call, {}, "abcdef", 's');
  call.length_limit = 100;
  fmt_string(call, {}, "xyz", 's');
  EXPECT_EQ(out.text, "abxyz");
  EXPECT_EQ(call.output.bytes_written, 5);
}

// A boolean has no numeric form, so "%d" is a bad verb for it. A rune accepts the numeric verbs
// and shows its code point: 'A' is 65, or 41 in hexadecimal. Widths fill with blanks, as for text.
TEST(RenderBoolAndRune, TakeTheirOwnVerbs) {
  const Render_Case cases[] = {
      {"%v", Args{true}, "true"},
      {"%t", Args{false}, "false"},
      {"%6v", Args{true}, "  true"},
      {"%-6w|", Args{false}, "false |"},
      {"%d", Args{true}, "%!d(bool=true)"},
      {"%v", Args{U'A'}, "A"},
      {"%c", Args{U'\u20AC'}, "\xE2\x82\xAC"},
      {"%q", Args{U'\''}, R"('\'')"},
      {"%w", Args{U'x'}, "'x'"},
      {"%d", Args{U'A'}, "65"},
      {"%x", Args{U'A'}, "41"},
      {"%U", Args{U'A'}, "U+41"},
      {"%s", Args{U'A'}, "%!s(rune=A)"},
  };
  expect_all(cases);
}

// "%d" and "%i" give the underlying number, but "%x" is refused. A value without a name, such as
// 13 or -1, is reported with its number; under "%w" the type name is still written first, and the
// report takes the place of the dot and the name.
TEST(RenderEnum, NamesValuesAndUnknownValues) {
  const Render_Case cases[] = {
      {"%v", Args{Month::March}, "March"},
      {"%s", Args{Month::December}, "December"},
      {"%8s", Args{Month::May}, "     May"},
      {"%q", Args{Month::May}, "\"May\""},
      {"%w", Args{Month::March}, "Month.March"},
      {"%d", Args{Month::March}, "3"},
      {"%i", Args{Month::March}, "3"},
      {"%f", Args{Month::March}, "%!f(Month=March)"},
      {"%x", Args{Month::March}, "%!x(Month=March)"},
      {"%v", Args{Month{13}}, "%!(BAD ENUM VALUE=13)"},
      {"%w", Args{Month{-1}}, "Month%!(BAD ENUM VALUE=-1)"},
  };
  expect_all(cases);
}

TEST(RenderEnum, EnumValueToStringFindsTheFirstNameOfAValue) {
  const Month march = Month::March;
  // The argument is put together by hand from the address of the value and its type information,
  // so march has to outlive it. Anything that is not an enumeration, an empty argument included,
  // must come back with found false.
  const Argument enumeration{&march, base::runtime::type_info_of<Month>->base};
  const auto [name, found] = enum_value_to_string(enumeration);
  EXPECT_TRUE(found);
  EXPECT_EQ(name, "March");
  const int64_t not_an_enum = 3;
  EXPECT_FALSE(enum_value_to_string(make_argument(not_an_enum)).found);
  EXPECT_FALSE(enum_value_to_string(Argument{}).found);
}

TEST(RenderPointer, UpperCaseHexadecimalAddresses) {
  // These addresses are made from plain integers so that the expected text is fixed. None of them
  // points to an object, so they may only be printed, never read through.
  const void* const null = nullptr;
  const void* const address = reinterpret_cast<const void*>(uintptr_t{0x7F12A0});
  const int* const typed = reinterpret_cast<const int*>(uintptr_t{0xABC0});
  // "%v" writes the 0x prefix by itself, "%p" only with "#", and "%x" uses upper case digits like
  // "%X". The width counts digits alone: "%10v" gives the prefix and then ten digits.
  const Render_Case cases[] = {
      {"%p", Args{null}, "0"},
      {"%v", Args{null}, "0x0"},
      {"%p", Args{address}, "7F12A0"},
      {"%v", Args{address}, "0x7F12A0"},
      {"%#p", Args{address}, "0x7F12A0"},
      {"%#v", Args{address}, "0x7F12A0"},
      {"%w", Args{address}, "7F12A0"},
      {"%x|%X", Args{address, address}, "7F12A0|7F12A0"},
      {"%d", Args{address}, "8327840"},
      {"%b", Args{reinterpret_cast<const void*>(uintptr_t{5})}, "101"},
      {"%10p", Args{address}, "00007F12A0"},
      {"%10v", Args{address}, "0x00007F12A0"},
      {"%s", Args{address}, "%!s(rawptr=0x7F12A0)"},
      {"%v", Args{typed}, "0xABC0"},
  };
  expect_all(cases);
}

// "%v" and "%w" follow the pointer and mark the record with "&", a null pointer gives "<nil>"
// instead of an address, and "%p" still prints the address itself.
TEST(RenderPointer, APointerToARecordShowsTheRecordOneLevelDeep) {
  const time::Time t{0};
  const time::Time* const to_time = &t;
  const time::Time* const null_time = nullptr;
  EXPECT_EQ(format_text("%v", Args{to_time}), "&1970-01-01 00:00:00.000000000 +0000 UTC");
  EXPECT_EQ(format_text("%w", Args{to_time}), "&Time{_nsec = 0}");
  EXPECT_EQ(format_text("%v", Args{null_time}), "<nil>");
  char expected[32];
  // The address of a local differs from run to run, so the expected text is computed here, in
  // upper case and with neither prefix nor fill, as "%p" writes it.
  std::snprintf(expected, sizeof expected, "%lX",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(to_time)));
  EXPECT_EQ(format_text("%p", Args{to_time}), expected);
}

// "%v" writes the fewest digits that identify the value in its own type: 0.1f widened to double
// would need many more than "0.1". Without a precision "%f" gives three decimals and "%e" six.
// "%h" and "%H" write the bit pattern, 16 digits for a double and 8 for a float. Positive infinity
// carries its sign even without the "+" flag, and negative zero keeps its own.
TEST(RenderFloat, PlainForms) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Render_Case cases[] = {
      {"%v", Args{1.5}, "1.5"},
      {"%v", Args{0.1}, "0.1"},
      {"%v", Args{0.1f}, "0.1"},
      {"%v", Args{1e21}, "1e+21"},
      {"%f", Args{1.0 / 3}, "0.333"},
      {"%.2f", Args{2.675}, "2.67"},  // 2.675 is a little below, as a double
      {"%F", Args{-inf}, "-Inf"},
      {"%e", Args{1234.5}, "1.234500e+03"},
      {"%E", Args{1234.5}, "1.234500E+03"},
      {"%.3g", Args{1234.5}, "1.23e+03"},
      {"%+v", Args{2.5}, "+2.5"},
      {"%v", Args{inf}, "+Inf"},
      {"%v", Args{std::numeric_limits<double>::quiet_NaN()}, "NaN"},
      {"%8.2f", Args{-1.5}, "-0001.50"},
      {"%-8.2f|", Args{-1.5}, "-1.50000|"},
      {"%h", Args{1.0}, "0h3ff0000000000000"},
      {"%H", Args{1.0f}, "0h3F800000"},
      {"%v", Args{-0.0}, "-0"},
      {"%f", Args{1e22}, "10000000000000000000000.000"},
      {"%.1000f", Args{1e22}, "%!(BAD PRECISION)"},  // more digits than the text buffer holds
      {"%d", Args{1.5}, "%!d(f64=1.5)"},
  };
  expect_all(cases);
}

// "%w" lists the fields by name and puts strings in quotes. For a Time it therefore shows the
// stored count, even a negative one, rather than a calendar date.
TEST(RenderRecord, FieldsWithQuotedStrings) {
  const Source_Code_Location here{"a/b", 7, 3, "f"};
  EXPECT_EQ(format_text("%w", Args{here}),
            R"(Source_Code_Location{file_path = "a/b", line = 7, column = 3, procedure = "f"})");
  EXPECT_EQ(format_text("%w", Args{time::Time{-5}}), "Time{_nsec = -5}");
}

TEST(RenderTypeName, NamesEveryKind) {
  // The pointers to void, Time and int are null on purpose: "%T" needs only the static type, so
  // nothing has to be there to point at.
  const void* const raw = nullptr;
  const time::Time* const to_time = nullptr;
  const int* const to_int = nullptr;
  const char* const c_text = "x";
  const int one = 1;
  // The name follows the C++ type and not the value: 1 is "int", while int64_t and long long are
  // both "i64". Type information names the type it describes, under "%v" as well as "%T". An
  // argument wrapped in another one is "any" here, whatever it holds.
  const Render_Case cases[] = {
      {"%T", Args{1}, "int"},
      {"%T", Args{int64_t{1}}, "i64"},
      {"%T", Args{1LL}, "i64"},
      {"%T", Args{int8_t{1}}, "i8"},
      {"%T", Args{int16_t{1}}, "i16"},
      {"%T", Args{uint8_t{1}}, "u8"},
      {"%T", Args{1u}, "u32"},
      {"%T", Args{uint64_t{1}}, "u64"},
      {"%T", Args{true}, "bool"},
      {"%T", Args{U'x'}, "rune"},
      {"%T", Args{1.0f}, "f32"},
      {"%T", Args{1.0}, "f64"},
      {"%T", Args{"lit"}, "string"},
      {"%T", Args{std::string("s")}, "string"},
      {"%T", Args{c_text}, "cstring"},
      {"%T", Args{raw}, "rawptr"},
      {"%T", Args{to_time}, "^Time"},
      {"%T", Args{to_int}, "^int"},
      {"%T", Args{Month::May}, "Month"},
      {"%T", Args{time::Time{}}, "Time"},
      {"%T", Args{time::Duration{}}, "Duration"},
      {"%T", Args{Source_Code_Location{}}, "Source_Code_Location"},
      {"%T", Args{base::runtime::type_info_of<Month>}, "Month"},
      {"%v", Args{base::runtime::type_info_of<int16_t>}, "i16"},
      {"%T", Args{make_argument(one)}, "any"},
  };
  expect_all(cases);
}

// The verb and the width pass through to the value inside, and a bad verb names the inner type,
// i64, not the wrapper. An argument that holds nothing renders as "<nil>".
TEST(RenderNested, ANestedArgumentRendersAsTheOneItHolds) {
  const int64_t value = 42;
  const Render_Case cases[] = {
      {"%5d", Args{make_argument(value)}, "00042"},
      {"%v", Args{Argument{}}, "<nil>"},
      {"%s", Args{make_argument(value)}, "%!s(i64=42)"},
  };
  expect_all(cases);
}

// An Argument that holds itself would nest for ever: the rendering stops at a fixed depth.
TEST(RenderNested, AnArgumentThatHoldsItselfStopsAtAFixedDepth) {
  Argument self{};
  // make_argument refers to its operand by address, so after this assignment self points to
  // itself. The two copies below point to self as well, and following any of them would never
  // reach a value.
  self = make_argument(self);
  const std::array<Argument, 2> selves{self, self};
  EXPECT_EQ(vtprintf("%v|%d", selves), "%!(NESTED TOO DEEP)|%!(NESTED TOO DEEP)");

  // chain[k] holds chain[k - 1]: k arguments deep.
  const int64_t seven = 7;
  // The vector gets its full size at once because each element points to the one before it;
  // growing it later could move the elements and leave those pointers dangling. The last index is
  // MAX_NESTED_ARGUMENTS + 1.
  std::vector<Argument> chain(MAX_NESTED_ARGUMENTS + 2);
  chain[0] = make_argument(seven);
  for (size_t k = 1; k < chain.size(); ++k) chain[k] = make_argument(chain[k - 1]);
  // These are the two sides of the limit: the first is exactly MAX_NESTED_ARGUMENTS deep and still
  // reaches the 7, the second is one deeper and gets the report.
  const std::array<Argument, 2> deepest{chain[MAX_NESTED_ARGUMENTS], chain.back()};
  EXPECT_EQ(vtprintf("%v %v", deepest), "7 %!(NESTED TOO DEEP)");
}

// Before current_arg is set the report shows "<nil>", and afterwards the type and value of that
// argument. The verb is a rune and is written as UTF-8, so U+00B5 takes two bytes.
TEST(BadVerb, ReportsTheCurrentArgument) {
  io::test_support::Recording_Stream out;
  Call call{.output = {.sink = out.stream()}};
  fmt_bad_verb(call, {}, U'\u00B5');
  const std::string_view text = "x";
  call.current_arg = make_argument(text);
  fmt_bad_verb(call, {}, 'd');
  EXPECT_EQ(out.text, "%!\xC2\xB5(<nil>)%!d(string=x)");
  // The flag must be clear again once the reports are done, since the same Call goes on to serve
  // further arguments.
  EXPECT_FALSE(call.reporting_bad_verb);
}

}  // namespace
}  // namespace core::fmt
