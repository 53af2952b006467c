// Every enumeration of the public headers prints its name under "%v", and its type's name under
// "%T": a test across packages, since the formatter does not depend on core::tz.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "core/fmt/fmt.hpp"
#include "core/time/tz/tz.hpp"

namespace {

struct Name_Case {
  core::fmt::Argument value;
  std::string_view expected;  // "%v|%T|%d"
};

TEST(EnumNames, EveryPublicEnumerationPrintsItsName) {
  using core::datetime::Calendar_Error;
  using core::datetime::Weekday;
  constexpr Weekday monday = Weekday::Monday;
  constexpr Weekday sunday = Weekday::Sunday;
  constexpr Calendar_Error nano = Calendar_Error::Invalid_Nano;
  constexpr core::time::Month december = core::time::Month::December;
  constexpr core::tz::Rule_Date::Kind week_day = core::tz::Rule_Date::Kind::Month_Week_Day;
  constexpr core::tz::Load_Error read_failed = core::tz::Load_Error::Read_Failed;
  constexpr core::tz::Malformed_Reason footer = core::tz::Malformed_Reason::Bad_Footer;
  constexpr core::tz::Local_Kind repeated = core::tz::Local_Kind::Repeated;
  constexpr core::tz::Disambiguation reject = core::tz::Disambiguation::Reject;
  const Name_Case cases[] = {
      {core::fmt::make_argument(monday), "Monday|Weekday|1"},
      {core::fmt::make_argument(sunday), "Sunday|Weekday|7"},
      {core::fmt::make_argument(nano), "Invalid_Nano|Calendar_Error|7"},
      {core::fmt::make_argument(december), "December|Month|12"},
      {core::fmt::make_argument(week_day), "Month_Week_Day|Rule_Date::Kind|2"},
      {core::fmt::make_argument(read_failed), "Read_Failed|Load_Error|5"},
      {core::fmt::make_argument(footer), "Bad_Footer|Malformed_Reason|12"},
      {core::fmt::make_argument(repeated), "Repeated|Local_Kind|2"},
      {core::fmt::make_argument(reject), "Reject|Disambiguation|3"},
  };
  for (const Name_Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::array<core::fmt::Argument, 3> args{c.value, c.value, c.value};
    EXPECT_EQ(core::fmt::vtprintf("%v|%T|%d", args), c.expected);
  }
  EXPECT_EQ(core::fmt::tprintf("%w", core::tz::Local_Kind::Skipped), "Local_Kind.Skipped");
  EXPECT_EQ(core::fmt::tprintf("%v", core::tz::Disambiguation{9}), "%!(BAD ENUM VALUE=9)");
}

}  // namespace
