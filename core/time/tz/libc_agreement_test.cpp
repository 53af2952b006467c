// Every zone of the zone directory read by us and by the C library: the same offset, daylight
// flag, abbreviation and wall clock at each transition from 1900 to 2100 (and a second either
// side) and at random instants over the whole range of Time.
//
// Where the C library is not the judge, instants are left out: before a zone's first transition
// it picks a type of its own choosing where the format prescribes the first one, and the zone
// files of this machine have no rule under which it is known to err (it applies a rule string's
// daylight saving only from 1970, and errs at the turn of a year under an all-year rule; both
// faults are of rule strings in TZ, which rule_test.cpp checks by hand instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/time/tz/tz.hpp"

namespace {

using core::time::Time;

constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr int RANDOM_INSTANTS_PER_ZONE = 64;

Time at_second(int64_t second) {
  return {second * NANOS_PER_SECOND};
}

// The C library's reading of `second` in the zone TZ names, against ours.
int64_t instants_compared = 0;

void expect_agreement(const core::tz::Zone* zone, int64_t second) {
  ++instants_compared;
  const time_t t = static_cast<time_t>(second);
  std::tm tm{};
  ASSERT_NE(localtime_r(&t, &tm), nullptr);
  const core::tz::Local_Time ours = core::tz::local_time(zone, at_second(second));
  SCOPED_TRACE(testing::Message() << "second " << second);
  EXPECT_EQ(ours.utc_offset, tm.tm_gmtoff);
  EXPECT_EQ(ours.is_dst, tm.tm_isdst > 0);
  EXPECT_EQ(ours.abbreviation, tm.tm_zone);
  EXPECT_EQ(ours.date_time.date.year, tm.tm_year + 1900);
  EXPECT_EQ(ours.date_time.date.month, tm.tm_mon + 1);
  EXPECT_EQ(ours.date_time.date.day, tm.tm_mday);
  EXPECT_EQ(ours.date_time.time.hour, tm.tm_hour);
  EXPECT_EQ(ours.date_time.time.minute, tm.tm_min);
  EXPECT_EQ(ours.date_time.time.second, tm.tm_sec);
}

class Libc_Agreement : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) saved_tz_ = tz;
    had_tz_ = tz != nullptr;
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(Libc_Agreement, EveryZoneAtItsTransitionsAndAtRandomInstants) {
  const auto [list, list_error] = core::tz::list_zones();
  ASSERT_EQ(list_error, core::tz::Load_Error::None);
  const auto names = core::tz::zone_names(list);
  ASSERT_GT(names.size(), 300u) << "the zone directory looks empty";
  const Time from = at_second(-2208988800);  // 1900-01-01
  const Time until = at_second(4102444800);  // 2100-01-01
  std::mt19937_64 random(20261216);
  std::vector<core::tz::Transition> changes;
  for (const std::string_view view : names) {
    const std::string name{view};
    SCOPED_TRACE(name);
    const auto [zone, error, reason] = core::tz::load(name);
    ASSERT_EQ(error, core::tz::Load_Error::None);
    setenv("TZ", name.c_str(), 1);
    tzset();
    // The C library is not the judge before the first transition.
    core::tz::Transition first_change[1];
    const int64_t first =
        core::tz::transitions(zone, Time{INT64_MIN}, Time{INT64_MAX}, first_change) == 0
            ? INT64_MIN
            : first_change[0].at._nsec / NANOS_PER_SECOND;

    changes.resize(static_cast<std::size_t>(core::tz::transitions(zone, from, until, {})));
    ASSERT_EQ(core::tz::transitions(zone, from, until, changes),
              static_cast<int64_t>(changes.size()));
    for (const core::tz::Transition& change : changes) {
      const int64_t second = change.at._nsec / NANOS_PER_SECOND;
      for (const int64_t s : {second - 1, second, second + 1}) {
        if (s >= first) expect_agreement(zone, s);
      }
    }
    for (int i = 0; i < RANDOM_INSTANTS_PER_ZONE; ++i) {
      const auto second = static_cast<int64_t>(random()) / NANOS_PER_SECOND;
      if (second >= first) expect_agreement(zone, second);
    }
    core::tz::destroy(zone);
    if (HasFailure()) break;  // one zone's report is enough to start from
  }
  core::tz::destroy(list);
  // Not vacuous: a few hundred thousand readings.
  EXPECT_GT(instants_compared, 100000);
}

}  // namespace
