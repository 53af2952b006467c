// Every enumeration of the public headers prints its name under "%v", and its type's name under
// "%T": a test across packages, since the formatter depends on none of the zone, calendar and
// layout packages.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "core/fmt/fmt.hpp"
#include "core/io/io.hpp"
#include "core/time/tz/tz.hpp"
#include "core/time/zoned/zoned.hpp"

namespace {

// One row of the table: a value already wrapped for the formatter, and the single string that its
// three verbs must produce together.
struct Name_Case {
  core::fmt::Argument value;
  // The number pins the enumerator's value as well, so inserting or reordering enumerators ahead
  // of it fails the row even while the names still print correctly.
  std::string_view expected;  // "%v|%T|%d"
};

TEST(EnumNames, EveryPublicEnumerationPrintsItsName) {
  using core::datetime::Calendar_Error;
  using core::datetime::Weekday;
  // The values are named locals that outlive both the table and the loop, so the arguments built
  // from them stay valid even if one refers to its source instead of copying it.
  constexpr Weekday monday = Weekday::Monday;
  constexpr Weekday sunday = Weekday::Sunday;
  constexpr Calendar_Error nano = Calendar_Error::Invalid_Nano;
  constexpr core::time::Month december = core::time::Month::December;
  // An enumeration nested in a class keeps the class in its printed type name, here
  // "Rule_Date::Kind".
  constexpr core::tz::Rule_Date::Kind week_day = core::tz::Rule_Date::Kind::Month_Week_Day;
  constexpr core::tz::Load_Error read_failed = core::tz::Load_Error::Read_Failed;
  constexpr core::tz::Malformed_Reason footer = core::tz::Malformed_Reason::Bad_Footer;
  constexpr core::tz::Local_Kind repeated = core::tz::Local_Kind::Repeated;
  constexpr core::tz::Disambiguation reject = core::tz::Disambiguation::Reject;
  constexpr core::io::Stream_Mode write = core::io::Stream_Mode::Write;
  constexpr core::io::Stream_Error short_write = core::io::Stream_Error::Short_Write;
  constexpr core::io::Seek_From end = core::io::Seek_From::End;
  constexpr base::runtime::Allocator_Mode resize = base::runtime::Allocator_Mode::Resize;
  constexpr base::runtime::Allocator_Error no_mode =
      base::runtime::Allocator_Error::Mode_Not_Implemented;
  constexpr base::runtime::Type_Kind record = base::runtime::Type_Kind::Record;
  // Three packages have an enumeration called Error, and "%T" must tell them apart: the rows
  // expect "civil::Error", "layout::Error" and "zoned::Error", where other types print without
  // their package.
  constexpr core::civil::Error mixed = core::civil::Error::Mixed_Signs;
  constexpr core::civil::Unit week = core::civil::Unit::Week;
  constexpr core::civil::Rounding_Mode half_even = core::civil::Rounding_Mode::Half_Even;
  // The one row whose number is 0: a zero value must still print its name.
  constexpr core::civil::Overflow constrain = core::civil::Overflow::Constrain;
  constexpr core::layout::Error mismatch = core::layout::Error::Week_Mismatch;
  constexpr core::layout::Iso_Date_Form ordinal = core::layout::Iso_Date_Form::Ordinal;
  constexpr core::zoned::Error skipped = core::zoned::Error::Skipped_Time;
  constexpr core::zoned::Offset_Policy prefer = core::zoned::Offset_Policy::Prefer;
  // Nothing gathers the enumerations by itself: a new one is covered only once it gets a constant
  // above and a row here.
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
      {core::fmt::make_argument(write), "Write|Stream_Mode|4"},
      {core::fmt::make_argument(short_write), "Short_Write|Stream_Error|2"},
      {core::fmt::make_argument(end), "End|Seek_From|2"},
      {core::fmt::make_argument(resize), "Resize|Allocator_Mode|3"},
      {core::fmt::make_argument(no_mode), "Mode_Not_Implemented|Allocator_Error|4"},
      {core::fmt::make_argument(record), "Record|Type_Kind|20"},
      {core::fmt::make_argument(mixed), "Mixed_Signs|civil::Error|3"},
      {core::fmt::make_argument(week), "Week|Unit|8"},
      {core::fmt::make_argument(half_even), "Half_Even|Rounding_Mode|8"},
      {core::fmt::make_argument(constrain), "Constrain|Overflow|0"},
      {core::fmt::make_argument(mismatch), "Week_Mismatch|layout::Error|23"},
      {core::fmt::make_argument(ordinal), "Ordinal|Iso_Date_Form|2"},
      {core::fmt::make_argument(skipped), "Skipped_Time|zoned::Error|2"},
      {core::fmt::make_argument(prefer), "Prefer|Offset_Policy|3"},
  };
  for (const Name_Case& c : cases) {
    // A mismatch does not stop the loop, so the trace names the row that each failure belongs to.
    SCOPED_TRACE(c.expected);
    // Each verb consumes one argument, so the same value is passed three times; Monday gives
    // "Monday|Weekday|1".
    const std::array<core::fmt::Argument, 3> args{c.value, c.value, c.value};
    EXPECT_EQ(core::fmt::vtprintf("%v|%T|%d", args), c.expected);
  }
  // "%w" joins type and enumerator with a dot.
  EXPECT_EQ(core::fmt::tprintf("%w", core::tz::Local_Kind::Skipped), "Local_Kind.Skipped");
  // No enumerator has the value 9. The cast is still well defined because the enumeration has a
  // fixed underlying type, and the formatter must report the number instead of a name.
  EXPECT_EQ(core::fmt::tprintf("%v", core::tz::Disambiguation{9}), "%!(BAD ENUM VALUE=9)");
}

}  // namespace
