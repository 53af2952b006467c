// The validations are inline in the header, where a caller's constants fold them away; this unit
// proves their known answers once, at compile time, and that the header stands alone.
#include "core/time/datetime/datetime.hpp"

namespace core::datetime {
namespace {

static_assert(is_leap_year(2000) && is_leap_year(2024) && is_leap_year(0) && is_leap_year(-4) &&
              is_leap_year(-400));
static_assert(!is_leap_year(1900) && !is_leap_year(2023) && !is_leap_year(-1) &&
              !is_leap_year(-100));

static_assert(validate_year_month_day(2024, 2, 29) == Calendar_Error::None);
static_assert(validate_year_month_day(2023, 2, 29) == Calendar_Error::Invalid_Day);
static_assert(validate_year_month_day(25252734927766553, 13, 40) == Calendar_Error::Invalid_Year);
static_assert(validate_date(MIN_DATE) == Calendar_Error::None);
static_assert(validate_date(MAX_DATE) == Calendar_Error::None);
static_assert(is_valid_date(MIN_DATE) && is_valid_date(MAX_DATE) && is_valid_date({2024, 2, 29}));
static_assert(!is_valid_date({2023, 2, 29}) && !is_valid_date({2024, 2, 30}) &&
              !is_valid_date({2024, 0, 1}) && !is_valid_date({2024, 13, 1}) &&
              !is_valid_date({2024, -1, 1}) && !is_valid_date({2024, 1, -1}) &&
              !is_valid_date({MAX_DATE.year + 1, 1, 1}) &&
              !is_valid_date({MIN_DATE.year - 1, 12, 31}));

static_assert(validate_hour_minute_second(23, 59, 59, 1000000000) == Calendar_Error::None);
static_assert(validate_hour_minute_second(24, 60, 60, -1) == Calendar_Error::Invalid_Hour);
static_assert(validate_time({0, 0, 60, 0}) == Calendar_Error::Invalid_Second);

}  // namespace
}  // namespace core::datetime
