/*
 * Runs the checked and the saturating arithmetic on instants and durations as compiled code and
 * compares both results with fixed answers, chiefly at the ends of the 64-bit range. The range
 * ends, the units and the durations made by the helper first pass through a compiler barrier, so
 * their values are unknown while compiling. The two table tests make their calls while the table
 * is being built, and the loops after them only compare. The remaining tests cover ordering and
 * the clocks; the clock test depends on the order in which it takes its readings.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/time/time.hpp"

namespace core::time {
namespace {

// A value the compiler cannot see through: it is read back after a barrier that might have
// changed it. With constant operands the compiler would work out every row below while
// compiling, and the operations under test would never run as compiled code.
template <class T>
T at_run_time(T value) {
  // The empty assembly adds no instruction of its own. It receives the address of the value, and
  // the memory clobber says that memory may have been written, so the return has to load the value
  // again. Passing the value itself as the input would leave the compiler free to keep using the
  // constant it knows.
  asm volatile("" : : "r"(&value) : "memory");
  return value;
}

}  // namespace

// The ends of the ranges and the units the rows use, as run-time values; they hide the
// constants of the same names.
namespace run_time {

// The time:: prefix is needed here: a variable is already in scope in its own initialiser, so a
// plain MAX_TIME would name the variable being defined and read it before it has a value. The
// tests live inside this namespace so that the short names find these variables first.
const Time MAX_TIME = at_run_time(time::MAX_TIME);
const Time MIN_TIME = at_run_time(time::MIN_TIME);
const Duration MAX_DURATION = at_run_time(time::MAX_DURATION);
const Duration MIN_DURATION = at_run_time(time::MIN_DURATION);
const Duration Nanosecond = at_run_time(time::Nanosecond);
const Duration Second = at_run_time(time::Second);
const Duration Minute = at_run_time(time::Minute);
const Duration Hour = at_run_time(time::Hour);
// Raw counts, used as multipliers, as tick values and to derive expected results.
const int64_t MAX = at_run_time(INT64_MAX);
const int64_t MIN = at_run_time(INT64_MIN);

// Hides a literal count from the compiler in the same way as the constants above, so rows with
// small operands also run as compiled code.
Duration ns(int64_t n) {
  return at_run_time(Duration{n});
}

namespace {

// One row per operation and operands: the exact result, or none when it leaves the range, and
// the clamped result beside it.
struct Time_Case {
  const char* what;
  // Both results are computed in the row's initialiser, from the same operands, so that the two
  // forms of an operation cannot drift apart unnoticed.
  Time_Result checked;
  Time saturated;
  // Left as {} for an operation that must fail.
  Time_Result expected;
  Time expected_saturated;
};

// Several rows sit on either side of a limit: 0 minus the smallest duration is 2^63 and fails,
// while -1 minus it is 2^63 - 1 and fits exactly.
TEST(Arithmetic, InstantsAtTheEndsOfTheRange) {
  // A zero or negative step fails in the checked form, and the saturating form hands back the
  // input, here 5. Truncating the minimum works with a 1 ns step, since each count is a multiple
  // of 1, but not with 1 s, whose floor is out of range. Rounding the minimum to the largest
  // duration gives -MAX: the minimum is -MAX - 1, one away from that multiple, while the multiple
  // below, -2 * MAX, does not fit. So rounding may succeed even where the floor has no
  // representation. The tie of 3 ns between 2 and 4 goes up to 4.
  const Time_Case cases[] = {
      {"max + 1",
       time_add(MAX_TIME, Nanosecond),
       time_add_saturating(MAX_TIME, Nanosecond),
       {},
       MAX_TIME},
      {"max + 0",
       time_add(MAX_TIME, ns(0)),
       time_add_saturating(MAX_TIME, ns(0)),
       {MAX_TIME, true},
       MAX_TIME},
      {"min + max duration",
       time_add(MIN_TIME, MAX_DURATION),
       time_add_saturating(MIN_TIME, MAX_DURATION),
       {{-1}, true},
       {-1}},
      {"max + min duration",
       time_add(MAX_TIME, MIN_DURATION),
       time_add_saturating(MAX_TIME, MIN_DURATION),
       {{-1}, true},
       {-1}},
      {"min + min duration",
       time_add(MIN_TIME, MIN_DURATION),
       time_add_saturating(MIN_TIME, MIN_DURATION),
       {},
       MIN_TIME},
      {"min - 1",
       time_sub(MIN_TIME, Nanosecond),
       time_sub_saturating(MIN_TIME, Nanosecond),
       {},
       MIN_TIME},
      {"0 - min duration",
       time_sub({0}, MIN_DURATION),
       time_sub_saturating({0}, MIN_DURATION),
       {},
       MAX_TIME},
      {"-1 - min duration",
       time_sub({-1}, MIN_DURATION),
       time_sub_saturating({-1}, MIN_DURATION),
       {MAX_TIME, true},
       MAX_TIME},
      {"truncate -1 to s",
       time_truncate({-1}, Second),
       time_truncate_saturating({-1}, Second),
       {{-1000000000}, true},
       {-1000000000}},
      {"truncate min to s",
       time_truncate(MIN_TIME, Second),
       time_truncate_saturating(MIN_TIME, Second),
       {},
       MIN_TIME},
      {"truncate min to 1 ns",
       time_truncate(MIN_TIME, Nanosecond),
       time_truncate_saturating(MIN_TIME, Nanosecond),
       {MIN_TIME, true},
       MIN_TIME},
      {"truncate max to h",
       time_truncate(MAX_TIME, Hour),
       time_truncate_saturating(MAX_TIME, Hour),
       {{MAX - MAX % 3600000000000}, true},
       {MAX - MAX % 3600000000000}},
      {"truncate by 0", time_truncate({5}, ns(0)), time_truncate_saturating({5}, ns(0)), {}, {5}},
      {"truncate by -1 s",
       time_truncate({5}, ns(-1000000000)),
       time_truncate_saturating({5}, ns(-1000000000)),
       {},
       {5}},
      {"round 0.5 s up",
       time_round({500000000}, Second),
       time_round_saturating({500000000}, Second),
       {{1000000000}, true},
       {1000000000}},
      {"round -0.5 s up",
       time_round({-500000000}, Second),
       time_round_saturating({-500000000}, Second),
       {{0}, true},
       {0}},
      {"round -0.500000001 s down",
       time_round({-500000001}, Second),
       time_round_saturating({-500000001}, Second),
       {{-1000000000}, true},
       {-1000000000}},
      {"round 3 ns to 2 ns",
       time_round({3}, ns(2)),
       time_round_saturating({3}, ns(2)),
       {{4}, true},
       {4}},
      {"round max to s",
       time_round(MAX_TIME, Second),
       time_round_saturating(MAX_TIME, Second),
       {},
       MAX_TIME},
      {"round min to s",
       time_round(MIN_TIME, Second),
       time_round_saturating(MIN_TIME, Second),
       {},
       MIN_TIME},
      {"round min to max duration",
       time_round(MIN_TIME, MAX_DURATION),
       time_round_saturating(MIN_TIME, MAX_DURATION),
       {{-MAX}, true},
       {-MAX}},
      {"round by 0", time_round({5}, ns(0)), time_round_saturating({5}, ns(0)), {}, {5}},
  };
  for (const Time_Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fields are compared one by one so that a failure prints the counts. The count is checked
    // on failing rows too, so a failed call must return the empty result and not a partly computed
    // value.
    EXPECT_EQ(c.checked.time._nsec, c.expected.time._nsec);
    EXPECT_EQ(c.checked.ok, c.expected.ok);
    // On rows that succeed this must equal the exact result; clamping may only change what does
    // not fit.
    EXPECT_EQ(c.saturated._nsec, c.expected_saturated._nsec);
  }
}

// The same layout as the table row for instants, for operations that yield a duration.
struct Duration_Case {
  const char* what;
  Duration_Result checked;
  Duration saturated;
  Duration_Result expected;
  Duration expected_saturated;
};

// Covers differences of instants as well, since these yield durations and can reach almost twice
// the range.
TEST(Arithmetic, DurationsAtTheEndsOfTheRange) {
  // A product clamps by its own sign: min * min goes to the maximum, min * max to the minimum. The
  // hour rows bracket the limit: 2562047 h is 9223369200000000000 ns and fits, one hour more is
  // 9223372800000000000 and does not. Truncating the minimum by the maximum gives -MAX, since the
  // quotient drops toward zero to -1. Ties go away from zero, so -3 ns to a 2 ns step becomes -4,
  // where an instant would become -2. A step that is zero or negative fails, and the saturating
  // form returns the input unchanged.
  const Duration_Case cases[] = {
      {"max - min time",
       time_diff(MAX_TIME, MIN_TIME),
       time_diff_saturating(MAX_TIME, MIN_TIME),
       {},
       MAX_DURATION},
      {"min - max time",
       time_diff(MIN_TIME, MAX_TIME),
       time_diff_saturating(MIN_TIME, MAX_TIME),
       {},
       MIN_DURATION},
      {"min - 0",
       time_diff(MIN_TIME, {0}),
       time_diff_saturating(MIN_TIME, {0}),
       {MIN_DURATION, true},
       MIN_DURATION},
      {"-1 - max time",
       time_diff({-1}, MAX_TIME),
       time_diff_saturating({-1}, MAX_TIME),
       {MIN_DURATION, true},
       MIN_DURATION},
      {"max + 1",
       duration_add(MAX_DURATION, Nanosecond),
       duration_add_saturating(MAX_DURATION, Nanosecond),
       {},
       MAX_DURATION},
      {"min + max",
       duration_add(MIN_DURATION, MAX_DURATION),
       duration_add_saturating(MIN_DURATION, MAX_DURATION),
       {ns(-1), true},
       ns(-1)},
      {"min + -1",
       duration_add(MIN_DURATION, ns(-1)),
       duration_add_saturating(MIN_DURATION, ns(-1)),
       {},
       MIN_DURATION},
      {"0 - min",
       duration_sub(ns(0), MIN_DURATION),
       duration_sub_saturating(ns(0), MIN_DURATION),
       {},
       MAX_DURATION},
      {"-1 - min",
       duration_sub(ns(-1), MIN_DURATION),
       duration_sub_saturating(ns(-1), MIN_DURATION),
       {MAX_DURATION, true},
       MAX_DURATION},
      {"min - 1",
       duration_sub(MIN_DURATION, Nanosecond),
       duration_sub_saturating(MIN_DURATION, Nanosecond),
       {},
       MIN_DURATION},
      {"min * -1",
       duration_mul(MIN_DURATION, -1),
       duration_mul_saturating(MIN_DURATION, -1),
       {},
       MAX_DURATION},
      {"min * 1",
       duration_mul(MIN_DURATION, 1),
       duration_mul_saturating(MIN_DURATION, 1),
       {MIN_DURATION, true},
       MIN_DURATION},
      {"max * -1",
       duration_mul(MAX_DURATION, -1),
       duration_mul_saturating(MAX_DURATION, -1),
       {ns(-MAX), true},
       ns(-MAX)},
      {"max * max",
       duration_mul(MAX_DURATION, MAX),
       duration_mul_saturating(MAX_DURATION, MAX),
       {},
       MAX_DURATION},
      {"min * max",
       duration_mul(MIN_DURATION, MAX),
       duration_mul_saturating(MIN_DURATION, MAX),
       {},
       MIN_DURATION},
      {"min * min",
       duration_mul(MIN_DURATION, MIN),
       duration_mul_saturating(MIN_DURATION, MIN),
       {},
       MAX_DURATION},
      {"h * -2562047",
       duration_mul(Hour, -2562047),
       duration_mul_saturating(Hour, -2562047),
       {ns(-2562047 * 3600000000000), true},
       ns(-2562047 * 3600000000000)},
      {"h * 2562048",
       duration_mul(Hour, 2562048),
       duration_mul_saturating(Hour, 2562048),
       {},
       MAX_DURATION},
      {"0 * min",
       duration_mul(ns(0), MIN),
       duration_mul_saturating(ns(0), MIN),
       {ns(0), true},
       ns(0)},
      {"-min", duration_neg(MIN_DURATION), duration_neg_saturating(MIN_DURATION), {}, MAX_DURATION},
      {"-max",
       duration_neg(MAX_DURATION),
       duration_neg_saturating(MAX_DURATION),
       {ns(-MAX), true},
       ns(-MAX)},
      {"|min|",
       duration_abs(MIN_DURATION),
       duration_abs_saturating(MIN_DURATION),
       {},
       MAX_DURATION},
      {"|min + 1|",
       duration_abs(ns(MIN + 1)),
       duration_abs_saturating(ns(MIN + 1)),
       {MAX_DURATION, true},
       MAX_DURATION},
      {"|-1|", duration_abs(ns(-1)), duration_abs_saturating(ns(-1)), {ns(1), true}, ns(1)},
      {"truncate -1.9 s",
       duration_truncate(ns(-1999999999), Second),
       duration_truncate_saturating(ns(-1999999999), Second),
       {ns(-1000000000), true},
       ns(-1000000000)},
      {"truncate min to h",
       duration_truncate(MIN_DURATION, Hour),
       duration_truncate_saturating(MIN_DURATION, Hour),
       {ns(-2562047 * 3600000000000), true},
       ns(-2562047 * 3600000000000)},
      {"truncate max by max",
       duration_truncate(MAX_DURATION, MAX_DURATION),
       duration_truncate_saturating(MAX_DURATION, MAX_DURATION),
       {MAX_DURATION, true},
       MAX_DURATION},
      {"truncate min by max",
       duration_truncate(MIN_DURATION, MAX_DURATION),
       duration_truncate_saturating(MIN_DURATION, MAX_DURATION),
       {ns(-MAX), true},
       ns(-MAX)},
      {"truncate by min",
       duration_truncate(Second, MIN_DURATION),
       duration_truncate_saturating(Second, MIN_DURATION),
       {},
       Second},
      {"round 1.5 s",
       duration_round(ns(1500000000), Second),
       duration_round_saturating(ns(1500000000), Second),
       {ns(2000000000), true},
       ns(2000000000)},
      {"round -1.5 s",
       duration_round(ns(-1500000000), Second),
       duration_round_saturating(ns(-1500000000), Second),
       {ns(-2000000000), true},
       ns(-2000000000)},
      {"round -1.499999999 s",
       duration_round(ns(-1499999999), Second),
       duration_round_saturating(ns(-1499999999), Second),
       {ns(-1000000000), true},
       ns(-1000000000)},
      {"round 3 ns to 2 ns",
       duration_round(ns(3), ns(2)),
       duration_round_saturating(ns(3), ns(2)),
       {ns(4), true},
       ns(4)},
      {"round -3 ns to 2 ns",
       duration_round(ns(-3), ns(2)),
       duration_round_saturating(ns(-3), ns(2)),
       {ns(-4), true},
       ns(-4)},
      {"round max to h",
       duration_round(MAX_DURATION, Hour),
       duration_round_saturating(MAX_DURATION, Hour),
       {},
       MAX_DURATION},
      {"round min to h",
       duration_round(MIN_DURATION, Hour),
       duration_round_saturating(MIN_DURATION, Hour),
       {},
       MIN_DURATION},
      {"round min by max",
       duration_round(MIN_DURATION, MAX_DURATION),
       duration_round_saturating(MIN_DURATION, MAX_DURATION),
       {ns(-MAX), true},
       ns(-MAX)},
      {"round by 0",
       duration_round(Second, ns(0)),
       duration_round_saturating(Second, ns(0)),
       {},
       Second},
  };
  for (const Duration_Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cast yields the plain signed count, which a failure can print as a number.
    EXPECT_EQ(static_cast<int64_t>(c.checked.duration), static_cast<int64_t>(c.expected.duration));
    EXPECT_EQ(c.checked.ok, c.expected.ok);
    EXPECT_EQ(static_cast<int64_t>(c.saturated), static_cast<int64_t>(c.expected_saturated));
  }
}

TEST(Arithmetic, TimesAndDurationsCompare) {
  // Instants before 1970 have negative counts and must sort before it; an unsigned comparison
  // would put them last.
  EXPECT_LT(MIN_TIME, Time{0});
  EXPECT_GE(MAX_TIME, Time{0});
  // Checks the three-way operator itself, and that its result is a strong ordering.
  EXPECT_EQ(Time{3} <=> Time{3}, std::strong_ordering::equal);
  EXPECT_LT(MIN_DURATION, Nanosecond);
  EXPECT_GT(Hour, Minute);
  // Ticks are signed too, so a negative reading precedes zero.
  EXPECT_LT(Tick{-1}, Tick{0});
}

TEST(Clocks, ReadTheSystemsClocks) {
  // This reading must come first: the checks below rely on the later one not preceding it.
  const Tick start = tick_now();
  const Time wall = now();
  // Written in 2026: the real-time clock reads after that, and well before the end of Time.
  EXPECT_GT(wall, (components_to_time(2026, 1, 1, 0, 0, 0, 0).time));
  // A machine whose clock is set before 2026 or after 2199 fails here.
  EXPECT_LT(wall, (components_to_time(2200, 1, 1, 0, 0, 0, 0).time));
  const Tick later = tick_now();
  // Two readings may be equal when the clock has not advanced between them, so the comparison
  // allows equality.
  EXPECT_LE(start, later);
  // tick_since reads the clock again, after the later reading, so its result can be equal or
  // longer but not shorter.
  EXPECT_GE(tick_since(start), tick_diff(start, later));
  // tick_diff goes from its first argument to its second, the opposite of time_diff, which
  // subtracts the second from the first. Swapping the arguments must only change the sign.
  EXPECT_EQ(tick_diff(later, start), duration_neg_saturating(tick_diff(start, later)));
  // The true distance is 2^64 - 1, so both directions clamp to the end that matches their sign.
  EXPECT_EQ(tick_diff(Tick{MIN}, Tick{MAX}), MAX_DURATION);
  EXPECT_EQ(tick_diff(Tick{MAX}, Tick{MIN}), MIN_DURATION);
}

}  // namespace
}  // namespace run_time
}  // namespace core::time
