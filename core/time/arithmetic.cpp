// The arithmetic, the RFC 3339 writer and full reader and the duration reader are inline in the
// header; this unit proves their known values and their ends once, at compile time.
#include <string_view>

#include "core/time/time.hpp"

namespace core::time {
namespace {

// Builds a Duration from a raw count, so that the expected values below can be written as plain
// numbers.
constexpr Duration nanoseconds(int64_t n) {
  return Duration{n};
}

// Arithmetic at the ends: exact inside, failing or clamped outside, never wrapping.
static_assert(time_add(MAX_TIME, Nanosecond) == Time_Result{});
static_assert(time_add_saturating(MAX_TIME, Nanosecond) == MAX_TIME);
// The range has one more value below zero than above: -2^63 plus 2^63 - 1 leaves -1, which fits.
static_assert(time_add(MIN_TIME, MAX_DURATION) == Time_Result{{-1}, true});
static_assert(time_sub_saturating(MIN_TIME, Nanosecond) == MIN_TIME);
static_assert(time_diff(MAX_TIME, MIN_TIME) == Duration_Result{});
// The second operand is subtracted from the first, so the distance of -(2^64 - 1) ns clamps to the
// low end.
static_assert(time_diff_saturating(MIN_TIME, MAX_TIME) == MIN_DURATION);
static_assert(duration_neg(MIN_DURATION) == Duration_Result{});
static_assert(duration_abs_saturating(MIN_DURATION) == MAX_DURATION);
// The product is 2^63, one past the largest count, and the clamp follows the sign of the product.
static_assert(duration_mul_saturating(MIN_DURATION, -1) == MAX_DURATION);
static_assert(duration_mul(Second, 3) == Duration_Result{nanoseconds(3000000000), true});

// Instants floor and round half up; durations truncate toward zero and round half away from it.
static_assert(time_truncate({-1}, Second) == Time_Result{{-1000000000}, true});
// The tie goes to the later instant, 0; rounding half away from zero would give -1 s.
static_assert(time_round({-500000000}, Second) == Time_Result{{0}, true});
// MIN_TIME is about -9223372036.85 s, and its floor, -9223372037 s, lies before the range.
static_assert(time_truncate(MIN_TIME, Second) == Time_Result{});
static_assert(time_truncate_saturating(MIN_TIME, Second) == MIN_TIME);
static_assert(time_round(MAX_TIME, Second) == Time_Result{});
static_assert(duration_truncate(nanoseconds(-1999999999), Second) ==
              Duration_Result{nanoseconds(-1000000000), true});
static_assert(duration_round(nanoseconds(-1500000000), Second) ==
              Duration_Result{nanoseconds(-2000000000), true});
static_assert(duration_round(nanoseconds(1499999999), Second) == Duration_Result{Second, true});
// The maximum is a little over 2562047 h 47 min, so it rounds to 2562048 h, which does not fit.
static_assert(duration_round(MAX_DURATION, Hour) == Duration_Result{});
static_assert(duration_truncate(Second, nanoseconds(0)) == Duration_Result{});

// The writer and the readers.
constexpr std::string_view written(Time t, int64_t utc_offset, int64_t fraction,
                                   std::array<char, RFC3339_MAX_LENGTH>& text) {
  // The view points into the caller's array, which must outlive it; the writer's return value
  // becomes its length.
  return {text.data(), static_cast<std::size_t>(time_to_rfc3339(text, t, utc_offset, fraction))};
}

constexpr bool writes(Time t, int64_t utc_offset, int64_t fraction, std::string_view expected) {
  std::array<char, RFC3339_MAX_LENGTH> text{};
  return written(t, utc_offset, fraction, text) == expected;
}

static_assert(writes({0}, 0, RFC3339_SHORTEST, "1970-01-01T00:00:00Z"));
static_assert(writes({-1}, 0, RFC3339_SHORTEST, "1969-12-31T23:59:59.999999999Z"));
static_assert(writes({1500000000}, -480, 3, "1969-12-31T16:00:01.500-08:00"));
static_assert(writes(MAX_TIME, 1439, 9, "2262-04-12T23:46:16.854775807+23:59"));
// The fraction .145224192 is cut to two digits, not rounded, which would give .15.
static_assert(writes(MIN_TIME, -1439, 2, "1677-09-20T00:13:43.14-23:59"));

static_assert(parse_rfc3339("2000-01-01T00:00:00.123456789Z") ==
              Rfc3339_Parsed{{946684800123456789}, 0, false, 30});
// Digits after the ninth are dropped; rounding them up would push this instant past MAX_TIME.
static_assert(parse_rfc3339("2262-04-12T23:46:16.8547758079999+23:59") ==
              Rfc3339_Parsed{MAX_TIME, 1439, false, 39});
// Second 60 is read as the second before it, 23:59:59 UTC, with the flag set to tell the two
// apart.
static_assert(parse_rfc3339("1990-12-31T15:59:60-08:00") ==
              Rfc3339_Parsed{{662687999000000000}, -480, true, 25});
static_assert(parse_rfc3339("2262-04-11T23:47:16.854775808Z") == Rfc3339_Parsed{});

static_assert(parse_duration("1h30m") == Duration_Result{nanoseconds(5400000000000), true});
// The magnitude is 2^63 ns, which fits only with the minus sign; the next line shows it failing
// without.
static_assert(parse_duration("-2562047h47m16.854775808s") == Duration_Result{MIN_DURATION, true});
static_assert(parse_duration("2562047h47m16.854775808s") == Duration_Result{});
static_assert(parse_duration("1.9999999999s") == Duration_Result{nanoseconds(1999999999), true});

}  // namespace
}  // namespace core::time
