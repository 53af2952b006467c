/*
 * Builds the benchmarks' input lists, each one on its first request, and keeps it until the
 * program ends. Dates are either enumerated day by day or drawn at random, and each list of
 * ordinals is derived from its list of dates in the same order, so equal positions belong
 * together. Callers get references to the shared lists, so building them costs nothing after the
 * first call.
 */
#include "bench/inputs.hpp"

#include <random>

#include "bench/peers.hpp"

namespace bench {

using core::datetime::Date;
using core::datetime::Ordinal;

namespace {

constexpr std::size_t RANDOM_COUNT = 1 << 16;

int8_t days_in_month(int64_t year, int64_t month) {
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The table is indexed by the month from 1, and the leap day is added as a bool: February 2000
  // gets 29 days, February 1900 gets 28. The remainder tests also hold for negative years.
  return static_cast<int8_t>(core::datetime::DAYS_IN_MONTH[month] + (month == 2 && leap));
}

std::vector<Ordinal> textbook_ordinals(const std::vector<Date>& dates) {
  std::vector<Ordinal> ordinals;
  ordinals.reserve(dates.size());
  for (const Date date : dates) ordinals.push_back(peer::textbook_ordinal(date));
  return ordinals;
}

}  // namespace

const std::vector<Date>& dates_1900_2024() {
  static const std::vector<Date> dates = [] {
    std::vector<Date> all;
    for (int64_t year = 1900; year <= 2024; ++year) {
      for (int8_t month = 1; month <= 12; ++month) {
        for (int8_t day = 1; day <= days_in_month(year, month); ++day) {
          all.push_back({year, month, day});
        }
      }
    }
    return all;
  }();
  return dates;
}

const std::vector<Date>& dates_million_years() {
  static const std::vector<Date> dates = [] {
    std::mt19937_64 random{1900};
    std::uniform_int_distribution<int64_t> year{-1000000, 1000000};
    std::uniform_int_distribution<int> month{1, 12};
    std::vector<Date> all(RANDOM_COUNT);
    for (Date& date : all) {
      date.year = year(random);
      date.month = static_cast<int8_t>(month(random));
      const int last = days_in_month(date.year, date.month);
      // The day is drawn last, since its upper bound depends on the year and month just drawn.
      date.day = static_cast<int8_t>(std::uniform_int_distribution<int>{1, last}(random));
    }
    return all;
  }();
  return dates;
}

const std::vector<Ordinal>& ordinals_1900_2024() {
  static const std::vector<Ordinal> ordinals = textbook_ordinals(dates_1900_2024());
  return ordinals;
}

const std::vector<Ordinal>& ordinals_million_years() {
  static const std::vector<Ordinal> ordinals = textbook_ordinals(dates_million_years());
  return ordinals;
}

const std::vector<core::time::Time>& instants() {
  static const std::vector<core::time::Time> all = [] {
    std::mt19937_64 random{2024};
    std::vector<core::time::Time> times(RANDOM_COUNT);
    // The cast keeps all 64 random bits, so about half of the instants are negative.
    for (core::time::Time& t : times) t._nsec = static_cast<int64_t>(random());
    return times;
  }();
  return all;
}

}  // namespace bench
