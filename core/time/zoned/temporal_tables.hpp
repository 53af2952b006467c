// The rows of the tables that scripts/tables/zoned_tables.mjs generates from temporal-polyfill,
// for the zoned package's tests, and the zones they name loaded from the system's database.
// Test support: never installed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "core/time/zoned/zoned.hpp"

namespace core::zoned::testing {

struct Add_Row {
  int zone;
  int64_t start;
  civil::Span span;
  bool subtract;
  int64_t expected;
};

struct Wall_Clock_Row {
  int zone;
  datetime::Date_Time wall;
  Disambiguation policy;
  bool ok;
  int64_t expected;
};

struct Day_Row {
  int zone;
  datetime::Date date;
  int64_t start;
  int64_t length;
};

struct Transition_Row {
  int zone;
  int64_t from;
  bool has_next;
  int64_t next;
  int32_t next_offset;
  bool has_previous;
  int64_t previous;
  int32_t previous_offset;
};

struct Write_Row {
  int zone;
  int64_t instant;
  std::string_view text;
};

struct Read_Row {
  int zone;
  std::string_view text;
  Offset_Policy offset;
  Disambiguation policy;
  bool ok;
  int64_t expected;
};

struct Difference_Row {
  int zone;
  int64_t one;
  int64_t two;
  civil::Difference_Options options;
  bool since;
  civil::Span expected;
};

struct Round_Row {
  int zone;
  int64_t instant;
  civil::Unit unit;
  int64_t increment;
  civil::Rounding_Mode mode;
  int64_t expected;
};

using civil::Rounding_Mode;
using civil::Unit;

#include "core/time/zoned/temporal_tables.inc"

// The zones of the tables, loaded once from the system's database. A zone missing there fails
// the tests that need it: a machine without it must not pass them silently.
class Zones : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (std::size_t i = 0; i < std::size(ZONES); ++i) {
      handles()[i] = tz::Zone_Handle{tz::load(ZONES[i]).zone};
    }
  }
  static void TearDownTestSuite() {
    for (tz::Zone_Handle& handle : handles()) handle = tz::Zone_Handle{};
  }
  void SetUp() override {
    for (std::size_t i = 0; i < std::size(ZONES); ++i) {
      ASSERT_TRUE(handles()[i]) << "the zone database lacks " << ZONES[i];
    }
  }
  static const tz::Zone* zone(int index) { return handles()[static_cast<std::size_t>(index)]; }
  static const tz::Zone* new_york() { return zone(0); }
  static const tz::Zone* apia() { return zone(1); }
  static const tz::Zone* lord_howe() { return zone(2); }
  static const tz::Zone* london() { return zone(3); }

 private:
  static std::array<tz::Zone_Handle, std::size(ZONES)>& handles() {
    static std::array<tz::Zone_Handle, std::size(ZONES)> loaded;
    return loaded;
  }
};

}  // namespace core::zoned::testing
