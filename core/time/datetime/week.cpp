// The week dates are inline in the header; this unit proves their known values and the ends of
// the calendar once, at compile time.
#include "core/time/datetime/datetime.hpp"

namespace core::datetime {
namespace {

static_assert(unsafe_ordinal_to_weekday(1) == Weekday::Monday);  // 0001-01-01
static_assert(unsafe_ordinal_to_weekday(0) == Weekday::Sunday);
static_assert(unsafe_ordinal_to_weekday(INT64_MIN) == Weekday::Saturday);
// INT64_MAX is 2^64 − 1 ≡ 1 (mod 7) days after INT64_MIN.
static_assert(unsafe_ordinal_to_weekday(INT64_MAX) == Weekday::Sunday);
static_assert(day_of_week({1970, 1, 1}) == Weekday_Result{Weekday::Thursday, Calendar_Error::None});
static_assert(day_of_week({2023, 2, 29}) == Weekday_Result{Weekday{}, Calendar_Error::Invalid_Day});

static_assert(day_of_year({2024, 12, 31}) == Day_Of_Year_Result{366, Calendar_Error::None});
static_assert(day_of_year({2023, 3, 1}) == Day_Of_Year_Result{60, Calendar_Error::None});

static_assert(is_long_iso_year(2020) && is_long_iso_year(2015) && !is_long_iso_year(2021));
static_assert(date_to_iso_week({2021, 1, 3}).week == Iso_Week_Date{2020, 53, Weekday::Sunday});
static_assert(date_to_iso_week({2024, 12, 30}).week == Iso_Week_Date{2025, 1, Weekday::Monday});
static_assert(iso_week_to_date(2020, 53, 5) == Date_Result{{2021, 1, 1}, Calendar_Error::None});
static_assert(iso_week_to_date(2021, 53, 1).error == Calendar_Error::Invalid_Month);

// The ends of the calendar: their week-numbering years lie one beyond the calendar's.
static_assert(iso_week_to_date(date_to_iso_week(MIN_DATE).week.year,
                               date_to_iso_week(MIN_DATE).week.week,
                               static_cast<int64_t>(date_to_iso_week(MIN_DATE).week.weekday))
                  .date == MIN_DATE);
static_assert(iso_week_to_date(date_to_iso_week(MAX_DATE).week.year,
                               date_to_iso_week(MAX_DATE).week.week,
                               static_cast<int64_t>(date_to_iso_week(MAX_DATE).week.weekday))
                  .date == MAX_DATE);

}  // namespace
}  // namespace core::datetime
