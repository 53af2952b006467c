// The instant conversions and views are inline in the header, where they cost no call; this
// unit proves their known values once, at compile time, and that the header stands alone.
#include "core/time/time.hpp"

namespace core::time {
namespace {

// The constants the conversions rest on.
static_assert(datetime::unsafe_date_to_ordinal(detail::UNIX_EPOCH.date) ==
              detail::UNIX_EPOCH_ORDINAL);
static_assert(detail::ABSOLUTE_UNIX_EPOCH % detail::SECONDS_PER_DAY == 0);  // whole days
static_assert(detail::SHIFT_YEAR % 400 == 0 && detail::SHIFT_YEAR < detail::FIRST_YEAR);
static_assert(_abs_date(detail::ABSOLUTE_UNIX_EPOCH) == Year_Month_Day{1970, Month::January, 1});
// The safe seconds hold a whole second more on either side.
static_assert((detail::SAFE_SECONDS + 1) * detail::NANOS_PER_SECOND <= INT64_MAX);
static_assert(-(detail::SAFE_SECONDS + 1) * detail::NANOS_PER_SECOND >= INT64_MIN);

constexpr int64_t MAX_NSEC = INT64_MAX;
constexpr int64_t MIN_NSEC = INT64_MIN;

static_assert(components_to_time(1970, 1, 1, 0, 0, 0, 0) == Time_Result{{0}, true});
static_assert(components_to_time(1969, 12, 31, 23, 59, 59, 999999999) == Time_Result{{-1}, true});
static_assert(components_to_time(2262, 4, 11, 23, 47, 16, 854775807) ==
              Time_Result{{MAX_NSEC}, true});
static_assert(components_to_time(1677, 9, 21, 0, 12, 43, 145224192) ==
              Time_Result{{MIN_NSEC}, true});
static_assert(!components_to_time(2262, 4, 11, 23, 47, 16, 854775808).ok);
static_assert(!components_to_time(1677, 9, 21, 0, 12, 43, 145224191).ok);

static_assert(_time_abs({0}) == 9223372028715321600);
static_assert(date({0}) == Year_Month_Day{1970, Month::January, 1});
static_assert(date({-1}) == Year_Month_Day{1969, Month::December, 31});
static_assert(clock_from_time({-1}) == Hour_Minute_Second{23, 59, 59});
static_assert(date({MAX_NSEC}) == Year_Month_Day{2262, Month::April, 11});
static_assert(clock_from_time({MAX_NSEC}) == Hour_Minute_Second{23, 47, 16});
static_assert(date({MIN_NSEC}) == Year_Month_Day{1677, Month::September, 21});
static_assert(clock_from_time({MIN_NSEC}) == Hour_Minute_Second{0, 12, 43});
static_assert(_abs_date(0) == Year_Month_Day{-292277022399, Month::January, 1});

}  // namespace
}  // namespace core::time
