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

// The day number → date conversion published in 2025 that counts days backwards from a fixed
// shift and finds the century with one 64 × 64 → 128-bit multiplication (its x86-64 variant,
// SCALE 32), written from its description. With ERAS 14704 it is exact for every signed 32-bit
// day number since 1970-01-01, which the benchmarks' inputs are.
namespace joffe {

using U128 = unsigned __int128;
inline constexpr uint64_t ERAS = 14704;
inline constexpr uint64_t SCALE = 32;
inline constexpr uint64_t D_SHIFT = 146097 * ERAS - 719469;
inline constexpr uint64_t Y_SHIFT = 400 * ERAS - 1;
inline constexpr uint64_t C1 = 505054698555331;    // ⌊2^64 · 4 / 146097⌋
inline constexpr uint64_t C2 = 50504432782230121;  // ⌈2^64 · 4 / 1461⌉
inline constexpr uint64_t C3 = 8619973866219416;   // ⌊2^64 / 2140⌋

constexpr uint64_t high_half(U128 product) noexcept {
  return static_cast<uint64_t>(product >> 64);
}

}  // namespace joffe

constexpr Civil joffe_civil_from_days(int64_t days) noexcept {
  using namespace joffe;
  const uint64_t rev = D_SHIFT - static_cast<uint64_t>(days);  // days before the shift
  const uint64_t cen = high_half(U128{C1} * rev);              // centuries before it
  const uint64_t jul = rev + cen - cen / 4;  // the Gregorian leap days taken back: Julian days
  const U128 num = U128{C2} * jul;
  const uint64_t yrs = Y_SHIFT - high_half(num);
  const auto low = static_cast<uint64_t>(num);                // the place in the year
  const uint64_t ypt = high_half(U128{24451 * SCALE} * low);  // scaled to the year's days
  const bool bump = ypt < 3952 * SCALE;                       // January or February
  const uint64_t shift = bump ? 5980 * SCALE : 30556 * SCALE;
  const auto n = static_cast<uint32_t>((yrs % 4) * 16 * SCALE + shift - ypt);
  const uint32_t month = n / (2048 * SCALE);
  const auto day = static_cast<uint32_t>(high_half(U128{C3} * (n % (2048 * SCALE)))) + 1;
  return {static_cast<int64_t>(yrs + bump), month, day};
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
static_assert(joffe_civil_from_days(-1).year == 1969 && joffe_civil_from_days(-1).day == 31);
static_assert(joffe_civil_from_days(0).month == 1 && joffe_civil_from_days(59).month == 3);

}  // namespace bench::peer
