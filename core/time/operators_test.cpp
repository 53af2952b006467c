#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "core/time/time.hpp"

namespace core::time {
namespace {

// A value the compiler cannot see through, so that the operators run as compiled code.
template <class T>
T at_run_time(T value) {
  asm volatile("" : : "r"(&value) : "memory");
  return value;
}

const Time T0 = at_run_time(Time{1000});
const Time LATEST = at_run_time(MAX_TIME);
const Time EARLIEST = at_run_time(MIN_TIME);
const Duration LONGEST = at_run_time(MAX_DURATION);
const Duration SHORTEST = at_run_time(MIN_DURATION);
const Duration NS = at_run_time(Nanosecond);
const Duration SECOND = at_run_time(Second);

// Inside the range the operators give what the checked procedures give.
TEST(Operators, AgreeWithTheCheckedProceduresInsideTheRange) {
  EXPECT_EQ(T0 + SECOND, time_add(T0, SECOND).time);
  EXPECT_EQ(T0 - SECOND, time_sub(T0, SECOND).time);
  EXPECT_EQ(LATEST - T0, time_diff(LATEST, T0).duration);
  EXPECT_EQ(EARLIEST - Time{-1}, SHORTEST + NS);
  EXPECT_EQ(LATEST + -LONGEST, Time{0});
  EXPECT_EQ(SECOND - NS, Duration{999999999});
  EXPECT_EQ(SECOND * 3, Duration{3000000000});
  EXPECT_EQ(-3 * SECOND, Duration{-3000000000});
  EXPECT_EQ(SHORTEST * 1, SHORTEST);
  // Division truncates toward zero, as integers do.
  EXPECT_EQ(Duration{-7} / 2, Duration{-3});
  EXPECT_EQ(LONGEST / -1, -LONGEST);
  EXPECT_EQ(SHORTEST / 1, SHORTEST);

  Time t = T0;
  t += SECOND;
  t -= NS;
  EXPECT_EQ(t, Time{1000 + 999999999});
  Duration d = SECOND;
  d += SECOND;
  d -= NS;
  d *= 2;
  d /= 3;
  EXPECT_EQ(d, Duration{2 * int64_t{1999999999} / 3});
}

// Fractional factors would be truncated to integers in silence: they do not compile.
template <class F>
concept Scalable = requires(Duration d, F f) {
  d* f;
};
template <class F>
concept Divisible = requires(Duration d, F f) {
  d / f;
};
static_assert(Scalable<int64_t> && Scalable<int> && Divisible<int64_t>);
static_assert(!Scalable<double> && !Scalable<float> && !Divisible<double>);

static_assert(Time{0} + Hour - Minute == Time{3540000000000});
static_assert(Time{5} - Time{2} == Duration{3});

// Each operator that leaves the range stops the process with a report at the line of its
// expression. One case to a line, so that __LINE__ is the expression's.
struct Overflow {
  void (*run)();
  int line;
  const char* message;  // a regular expression
};

template <class T>
void keep(T value) {
  asm volatile("" : : "r"(&value) : "memory");
}

// clang-format off
const Overflow OVERFLOWS[] = {
    {[] { keep(LATEST + NS); }, __LINE__, "Time \\+ Duration overflows"},
    {[] { keep(EARLIEST - NS); }, __LINE__, "Time - Duration overflows"},
    {[] { keep(LATEST - EARLIEST); }, __LINE__, "Time - Time overflows"},
    {[] { keep(LONGEST + NS); }, __LINE__, "Duration \\+ Duration overflows"},
    {[] { keep(SHORTEST - NS); }, __LINE__, "Duration - Duration overflows"},
    {[] { keep(SECOND * INT64_MAX); }, __LINE__, "Duration \\* integer overflows"},
    {[] { keep(at_run_time(int64_t{-2}) * SHORTEST); }, __LINE__, "integer \\* Duration overflows"},
    {[] { keep(SHORTEST / -1); }, __LINE__, "Duration / integer overflows or divides by zero"},
    {[] { keep(SECOND / at_run_time(int64_t{0})); }, __LINE__, "Duration / integer overflows or divides by zero"},
    {[] { Time t = LATEST; t += NS; keep(t); }, __LINE__, "Time \\+ Duration overflows"},
    {[] { Duration d = SHORTEST; d -= NS; keep(d); }, __LINE__, "Duration - Duration overflows"},
    {[] { Duration d = LONGEST; d *= 2; keep(d); }, __LINE__, "Duration \\* integer overflows"},
    {[] { Duration d = SECOND; d /= at_run_time(0); keep(d); }, __LINE__, "Duration / integer overflows or divides by zero"},
};
// clang-format on

using OperatorsDeathTest = testing::TestWithParam<Overflow>;

TEST_P(OperatorsDeathTest, ReportsTheExpressionAndTraps) {
  const Overflow& c = GetParam();
  const std::string report = "^[^\n]*operators_test\\.cpp\\(" + std::to_string(c.line) +
                             ":[0-9]+\\) runtime assertion: " + c.message + "\n$";
  EXPECT_EXIT(c.run(), testing::KilledBySignal(SIGILL), report);
}

INSTANTIATE_TEST_SUITE_P(EveryOperator, OperatorsDeathTest, testing::ValuesIn(OVERFLOWS));

// A negation has no second operand to carry the place: its report names the operator's line.
TEST(OperatorsDeathTest, ANegationReportsTheOperatorsLine) {
  EXPECT_EXIT(keep(-SHORTEST), testing::KilledBySignal(SIGILL),
              "^[^\n]*core/time/time\\.hpp\\([0-9]+:[0-9]+\\) runtime assertion: -Duration "
              "overflows\n$");
}

}  // namespace
}  // namespace core::time
