// The conversions and constructors are inline in the header, a handful of instructions each;
// this unit proves their known values once, at compile time.
#include "core/time/datetime/datetime.hpp"

namespace core::datetime {
namespace {

// Truncating division would give 0 and -3 here.
static_assert(floor_div(-1, 4) == -1 && floor_div(7, -2) == -4);
static_assert(divmod(-1, 146097) == Divmod_Result{-1, 146096});
static_assert(divmod(-7, 2) == Divmod_Result{-4, 1});

static_assert(unsafe_date_to_ordinal({1, 1, 1}) == 1);
static_assert(unsafe_date_to_ordinal({0, 12, 31}) == 0);
static_assert(unsafe_date_to_ordinal({1970, 1, 1}) == 719163);
static_assert(unsafe_date_to_ordinal({2000, 2, 29}) == 730179);
// Overflowing signed arithmetic is no constant expression, so these checks also prove that the
// ends are reached without it.
static_assert(unsafe_date_to_ordinal(MIN_DATE) == MIN_ORD);
static_assert(unsafe_date_to_ordinal(MAX_DATE) == MAX_ORD);

static_assert(unsafe_ordinal_to_date(0) == Date{0, 12, 31});
// 400 years are 146097 days, so day 1 plus 146097 starts year 401.
static_assert(unsafe_ordinal_to_date(146098) == Date{401, 1, 1});
static_assert(unsafe_ordinal_to_date(MIN_ORD) == MIN_DATE);
static_assert(unsafe_ordinal_to_date(MAX_ORD) == MAX_DATE);

static_assert(unsafe_ordinal_to_year(0) == Year_And_Day{0, 366});
// Year 0 has 366 days, which are the ordinals -365 to 0.
static_assert(unsafe_ordinal_to_year(-365) == Year_And_Day{0, 1});
static_assert(unsafe_ordinal_to_year(146097) == Year_And_Day{400, 366});

// Twelve hours forward come out as one day less 43200 seconds.
static_assert(subtract_datetimes({{1970, 1, 2}, {}}, {{1970, 1, 1}, {12, 0, 0, 0}}) ==
              Delta_Result{{1, -43200, 0}, Calendar_Error::None});
// The ordinals lie nearly 2^64 apart, so their difference does not fit.
static_assert(subtract_datetimes({MAX_DATE, {}}, {MIN_DATE, {}}) ==
              Delta_Result{{}, Calendar_Error::Invalid_Year});

}  // namespace
}  // namespace core::datetime
