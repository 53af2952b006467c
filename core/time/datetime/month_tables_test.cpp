// The month tables behind the fast conversions and the day of the year, computed here at run
// time (the library computes them only while compiling) and checked against std::chrono.
#include <gtest/gtest.h>

#include <chrono>

#include "core/time/datetime/datetime.hpp"

namespace core::datetime {
namespace {

namespace chr = std::chrono;

// Calls `compute` through a pointer the compiler may not look through, so that it runs now and
// not while compiling.
template <typename Table>
Table at_run_time(Table (*compute)() noexcept) {
  Table (*volatile call)() noexcept = compute;
  return call();
}

// A year that starts on March 1: 2001-03-01 to 2002-02-28, whose January and February belong to
// the calendar year after.
TEST(MonthTables, MonthStartsCountTheDaysFromMarch1) {
  const auto starts = at_run_time(detail::month_starts);
  const chr::sys_days march_1{chr::year{2001} / chr::March / 1};
  for (unsigned month = 1; month <= 12; ++month) {
    SCOPED_TRACE(::testing::Message() << "month " << month);
    const bool in_year_before = month < 3;
    const chr::year year{in_year_before ? 2002 : 2001};
    const chr::sys_days first{year / chr::month{month} / 1};
    EXPECT_EQ(starts[month].days_since_march, static_cast<uint32_t>((first - march_1).count()));
    EXPECT_EQ(starts[month].in_year_before, in_year_before ? 1u : 0u);
    EXPECT_EQ(detail::MONTH_STARTS[month].days_since_march, starts[month].days_since_march);
    EXPECT_EQ(detail::MONTH_STARTS[month].in_year_before, starts[month].in_year_before);
  }
}

TEST(MonthTables, DaysBeforeMonthOfACommonYear) {
  const auto before = at_run_time(detail::days_before_month);
  const chr::sys_days january_1{chr::year{2001} / chr::January / 1};
  for (unsigned month = 1; month <= 12; ++month) {
    SCOPED_TRACE(::testing::Message() << "month " << month);
    const chr::sys_days first{chr::year{2001} / chr::month{month} / 1};
    EXPECT_EQ(before[month], (first - january_1).count());
    EXPECT_EQ(detail::DAYS_BEFORE_MONTH[month], before[month]);
  }
}

}  // namespace
}  // namespace core::datetime
