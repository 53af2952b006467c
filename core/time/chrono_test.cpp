/*
 * Checks the conversions between 64-bit nanosecond counts and the standard time types, and the
 * counts of whole seconds, milliseconds and microseconds since 1970, around zero and at both ends
 * of the range. The chrono types and timespec keep the nanoseconds, so those values are also
 * converted back and must return unchanged. Coarser counts floor, so their way back is tested
 * separately. Input that no Time can hold must give the empty result, or the nearer end in the
 * saturating forms.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

#include "core/time/time.hpp"

namespace {

using core::time::Duration;
using core::time::Time;
using core::time::Time_Result;

constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
constexpr int64_t MAX = std::numeric_limits<int64_t>::max();

TEST(Chrono, SysTimeAndNanosecondsHoldEveryValue) {
  for (const int64_t nsec : {MIN, int64_t{-1}, int64_t{0}, int64_t{1}, MAX}) {
    SCOPED_TRACE(nsec);
    const auto sys = core::time::time_to_sys_time(Time{nsec});
    EXPECT_EQ(sys.time_since_epoch().count(), nsec);
    EXPECT_EQ(core::time::sys_time_to_time(sys), Time{nsec});
    const auto ns = core::time::duration_to_nanoseconds(Duration{nsec});
    EXPECT_EQ(ns.count(), nsec);
    EXPECT_EQ(core::time::nanoseconds_to_duration(ns), Duration{nsec});
  }
}

TEST(Chrono, SysTimeIsTheSameInstantAsTheCalendarViews) {
  // 1985-04-12T23:20:50.52Z both ways.
  using namespace std::chrono;
  const auto [t, ok] = core::time::components_to_time(1985, 4, 12, 23, 20, 50, 520000000);
  // Stops the test here, because the instant means nothing if the conversion failed.
  ASSERT_TRUE(ok);
  const sys_days day = year{1985} / April / 12;
  // The right side is built by the standard calendar alone, so it checks the library's calendar
  // independently.
  EXPECT_EQ(core::time::time_to_sys_time(t), day + 23h + 20min + 50s + 520ms);
}

// Also used by the time_t test, which ignores tv_nsec and leaves it 0.
struct Timespec_Case {
  int64_t nsec;
  int64_t tv_sec;
  int64_t tv_nsec;
};

TEST(Timespec, SecondsRoundTowardThePastAndNanosecondsStayPositive) {
  // For -1000000001 the division gives -1 s and a remainder of -1 ns; borrowing a second turns
  // this into -2 s and 999999999 ns. For -1000000000 the remainder is 0, so nothing is borrowed.
  const Timespec_Case cases[] = {
      {0, 0, 0},
      {1, 0, 1},
      {-1, -1, 999999999},
      {-1000000000, -1, 0},
      {-1000000001, -2, 999999999},
      {MAX, 9223372036, 854775807},
      {MIN, -9223372037, 145224192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nsec);
    const timespec ts = core::time::time_to_timespec(Time{c.nsec});
    EXPECT_EQ(ts.tv_sec, c.tv_sec);
    EXPECT_EQ(ts.tv_nsec, c.tv_nsec);
    // The minimum is the hard row: -9223372037 s alone is below the range, and only adding the
    // 145224192 ns brings it back inside.
    EXPECT_EQ(core::time::timespec_to_time(ts), (Time_Result{{c.nsec}, true}));
  }
}

TEST(Timespec, ValuesThatNoTimeHoldsFail) {
  // Negative nanoseconds are rejected, not borrowed from the seconds: {0, -1} fails although a
  // Time can hold -1 ns.
  const timespec cases[] = {
      {9223372036, 854775808},   // one past the last instant
      {-9223372037, 145224191},  // one before the first
      {9223372037, 0},           // the first second entirely out
      {-9223372038, 999999999},
      {std::numeric_limits<time_t>::max(), 999999999},
      {std::numeric_limits<time_t>::min(), 0},
      {0, -1},  // nanoseconds outside 0..999999999
      {0, 1000000000},
      {-1, std::numeric_limits<long>::min()},
  };
  for (const auto& ts : cases) {
    SCOPED_TRACE(::testing::Message() << ts.tv_sec << " s " << ts.tv_nsec << " ns");
    EXPECT_EQ(core::time::timespec_to_time(ts), Time_Result{});
  }
}

TEST(TimeT, FloorsToTheContainingSecond) {
  const Timespec_Case cases[] = {
      {0, 0, 0}, {999999999, 0, 0}, {-1, -1, 0}, {MAX, 9223372036, 0}, {MIN, -9223372037, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nsec);
    EXPECT_EQ(core::time::time_to_time_t(Time{c.nsec}), c.tv_sec);
  }
}

// The ends are asymmetric with the floor above: MIN_TIME floors to -9223372037 s, but that second
// starts before the range, so it cannot be converted back.
TEST(TimeT, SecondsBackToTimeAtBothEndsOfTheRange) {
  EXPECT_EQ(core::time::time_t_to_time(0), (Time_Result{{0}, true}));
  EXPECT_EQ(core::time::time_t_to_time(-1), (Time_Result{{-1000000000}, true}));
  EXPECT_EQ(core::time::time_t_to_time(9223372036), (Time_Result{{9223372036000000000}, true}));
  EXPECT_EQ(core::time::time_t_to_time(-9223372036), (Time_Result{{-9223372036000000000}, true}));
  for (const time_t seconds :
       {time_t{9223372037}, time_t{-9223372037}, std::numeric_limits<time_t>::max(),
        std::numeric_limits<time_t>::min()}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(core::time::time_t_to_time(seconds), Time_Result{});
  }
}

}  // namespace
TEST(UnixCounts, FloorToTheContainingUnit) {
  struct Case {
    int64_t nsec, seconds, milliseconds, microseconds;
  };
  // The row -1000001 tells flooring from truncation: -1.000001 ms becomes -2, and -1000.001 us
  // becomes -1001.
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, 0, 0, 0},
      {-1, -1, -1, -1},
      {1999999999, 1, 1999, 1999999},
      {-1000001, -1, -2, -1001},
      {MAX, 9223372036, 9223372036854, 9223372036854775},
      {MIN, -9223372037, -9223372036855, -9223372036854776},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nsec);
    const Time t{c.nsec};
    EXPECT_EQ(core::time::time_to_unix_seconds(t), c.seconds);
    EXPECT_EQ(core::time::time_to_unix_milliseconds(t), c.milliseconds);
    EXPECT_EQ(core::time::time_to_unix_microseconds(t), c.microseconds);
  }
}

// From a count: exact inside the range; outside it, false or the clamped end.
TEST(UnixCounts, BackToTimeCheckedOrSaturating) {
  using Conversion = Time_Result (*)(int64_t) noexcept;
  using Saturating = Time (*)(int64_t) noexcept;
  struct Case {
    const char* unit;
    // The pointer types include noexcept, so a conversion that could throw would not compile in
    // this table.
    Conversion checked;
    Saturating saturating;
    int64_t last_that_fits;  // and its negation is the first
    int64_t nanos_per_unit;
  };
  const Case cases[] = {
      {"s", core::time::unix_seconds_to_time, core::time::unix_seconds_to_time_saturating,
       9223372036, 1000000000},
      {"ms", core::time::unix_milliseconds_to_time,
       core::time::unix_milliseconds_to_time_saturating, 9223372036854, 1000000},
      {"us", core::time::unix_microseconds_to_time,
       core::time::unix_microseconds_to_time_saturating, 9223372036854775, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    for (const int64_t count : {int64_t{0}, int64_t{-1}, c.last_that_fits, -c.last_that_fits}) {
      SCOPED_TRACE(count);
      // Cannot overflow: for seconds the largest product is 9223372036000000000, still below the
      // maximum.
      const Time exact{count * c.nanos_per_unit};
      EXPECT_EQ(c.checked(count), (Time_Result{exact, true}));
      EXPECT_EQ(c.saturating(count), exact);
    }
    for (const int64_t count : {c.last_that_fits + 1, MAX}) {
      SCOPED_TRACE(count);
      EXPECT_EQ(c.checked(count), Time_Result{});
      EXPECT_EQ(c.saturating(count), core::time::MAX_TIME);
      // Written as -count - 1 so that the largest count maps to the smallest, -2^63, without
      // overflow.
      EXPECT_EQ(c.checked(-count - 1), Time_Result{});
      EXPECT_EQ(c.saturating(-count - 1), core::time::MIN_TIME);
    }
  }
}
