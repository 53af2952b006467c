// Peers written by hand from their public descriptions: what a C++ user would otherwise write.
#pragma once

#include <cstdint>

#include "core/time/datetime/datetime.hpp"

namespace bench::peer {

// Neri and Schneider's calendar on 64 bits: the year shifted by SHIFT_YEARS makes every year of
// [-10^6, 10^6] positive, so that plain unsigned divisions apply. Day 0 is 1970-01-01.
inline constexpr uint64_t SHIFT_CYCLES = 3670;
inline constexpr uint64_t SHIFT_YEARS = 400 * SHIFT_CYCLES;
inline constexpr uint64_t SHIFT_DAYS = 719468 + 146097 * SHIFT_CYCLES;
inline constexpr int64_t ORDINAL_OF_1970_01_01 = 719163;

constexpr int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day) noexcept {
  const uint32_t before_march = month <= 2;
  const uint64_t y = static_cast<uint64_t>(year) + SHIFT_YEARS - before_march;
  const uint32_t m = before_march ? month + 12 : month;
  const uint64_t century = y / 100;
  const uint64_t year_days = 1461 * y / 4 - century + century / 4;
  const uint32_t month_days = (979 * m - 2919) / 32;
  return static_cast<int64_t>(year_days + month_days + day - 1 - SHIFT_DAYS);
}

struct Civil {
  int64_t year;
  uint32_t month;
  uint32_t day;
};

constexpr Civil civil_from_days(int64_t days) noexcept {
  const uint64_t n = static_cast<uint64_t>(days) + SHIFT_DAYS;
  const uint64_t n1 = 4 * n + 3;
  const uint64_t century = n1 / 146097;
  const auto day_of_century = static_cast<uint32_t>(n1 % 146097 / 4);
  const uint32_t n2 = 4 * day_of_century + 3;
  const uint64_t p2 = uint64_t{2939745} * n2;
  const auto year_of_century = static_cast<uint32_t>(p2 >> 32);
  const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;
  const uint32_t n3 = 2141 * day_of_year + 197913;
  const uint32_t month = n3 >> 16;
  const uint32_t day = (n3 & 0xFFFF) / 2141;
  const uint32_t after_december = day_of_year >= 306;
  const uint64_t year = 100 * century + year_of_century + after_december;
  return {static_cast<int64_t>(year - SHIFT_YEARS), after_december ? month - 12 : month, day + 1};
}

// The textbook flooring days-from-civil (eras of 400 years), used to make the expected ordinals
// of the inputs independently of both contenders.
constexpr int64_t textbook_ordinal(core::datetime::Date date) noexcept {
  const int64_t month = date.month;
  const int64_t year = date.year - (month <= 2);
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468 + ORDINAL_OF_1970_01_01;
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(textbook_ordinal({1, 1, 1}) == 1);
static_assert(civil_from_days(-1).year == 1969 && civil_from_days(-1).day == 31);

}  // namespace bench::peer
