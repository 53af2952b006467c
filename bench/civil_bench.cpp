// Calendar arithmetic against std::chrono: a date plus months with the day clamped to the month's
// end, and the days between two dates with both validated. Dates of 1900..2024, where chrono's
// years reach, with month ends over-represented.
#include <chrono>
#include <random>
#include <vector>

#include "bench/kernel.hpp"
#include "core/time/civil/civil.hpp"

namespace bench {
namespace {

namespace chr = std::chrono;
namespace civil = core::civil;
using core::datetime::Date;

constexpr std::size_t INPUT_COUNT = 1 << 16;

chr::year_month_day to_chrono(Date date) {
  return {chr::year{static_cast<int>(date.year)}, chr::month{static_cast<unsigned>(date.month)},
          chr::day{static_cast<unsigned>(date.day)}};
}

Date from_chrono(chr::year_month_day ymd) {
  return {int{ymd.year()}, static_cast<int8_t>(unsigned{ymd.month()}),
          static_cast<int8_t>(unsigned{ymd.day()})};
}

// A random valid date of 1900..2024; one in four is the last day of its month.
Date random_date(std::mt19937_64& random) {
  const chr::year year{static_cast<int>(1900 + random() % 125)};
  const chr::month month{static_cast<unsigned>(1 + random() % 12)};
  const unsigned last = unsigned{(year / month / chr::last).day()};
  const unsigned day = random() % 4 == 0 ? last : static_cast<unsigned>(1 + random() % last);
  return from_chrono(year / month / chr::day{day});
}

// ---------------------------------------------------------------------------------------------
// A date plus months, clamped
// ---------------------------------------------------------------------------------------------

struct Date_And_Months {
  Date date;
  int64_t months;  // [-240, 240]
};

const std::vector<Date_And_Months>& dates_and_months() {
  static const std::vector<Date_And_Months> all = [] {
    std::mt19937_64 random{2024};
    std::vector<Date_And_Months> list;
    for (std::size_t i = 0; i < INPUT_COUNT; ++i) {
      list.push_back({random_date(random), static_cast<int64_t>(random() % 481) - 240});
    }
    return list;
  }();
  return all;
}

Date ours_add_months(Date_And_Months input) {
  return civil::add(input.date, {.months = input.months}).date;
}

Date chrono_add_months(Date_And_Months input) {
  chr::year_month_day moved = to_chrono(input.date) + chr::months{input.months};
  if (!moved.ok()) moved = moved.year() / moved.month() / chr::last;
  return from_chrono(moved);
}

bool agree_add_months() {
  for (const Date_And_Months& input : dates_and_months()) {
    if (ours_add_months(input) != chrono_add_months(input)) return disagree("add_months");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Days between two dates
// ---------------------------------------------------------------------------------------------

struct Date_Pair {
  Date one;
  Date two;
};

const std::vector<Date_Pair>& date_pairs() {
  static const std::vector<Date_Pair> all = [] {
    std::mt19937_64 random{1970};
    std::vector<Date_Pair> list;
    for (std::size_t i = 0; i < INPUT_COUNT; ++i) {
      list.push_back({random_date(random), random_date(random)});
    }
    return list;
  }();
  return all;
}

// Both return a count no valid pair gives for an invalid date. Both are inlined into the loop,
// as a caller of these header functions gets them, so that neither pays a call and a copy of
// the pair that the compiler's inlining limits would give one of them and not the other.
constexpr int64_t INVALID = INT64_MIN;

[[gnu::always_inline]] inline int64_t ours_days_between(Date_Pair pair) {
  const civil::Span_Result result = civil::until(pair.one, pair.two);
  return result.error == civil::Error::None ? result.span.days : INVALID;
}

[[gnu::always_inline]] inline int64_t chrono_days_between(Date_Pair pair) {
  const chr::year_month_day one = to_chrono(pair.one);
  const chr::year_month_day two = to_chrono(pair.two);
  if (!one.ok() || !two.ok()) return INVALID;
  return (chr::sys_days{two} - chr::sys_days{one}).count();
}

bool agree_days_between() {
  for (const Date_Pair& pair : date_pairs()) {
    if (ours_days_between(pair) != chrono_days_between(pair)) return disagree("days_between");
  }
  return true;
}

constexpr Kernel kernels[] = {
    kernel<dates_and_months, ours_add_months, agree_add_months>("add_months/1900-2024/ours"),
    kernel<dates_and_months, chrono_add_months, agree_add_months>("add_months/1900-2024/chrono"),
    kernel<date_pairs, ours_days_between, agree_days_between>("days_between/1900-2024/ours"),
    kernel<date_pairs, chrono_days_between, agree_days_between>("days_between/1900-2024/chrono"),
};

}  // namespace

std::span<const Kernel> civil_kernels() {
  return kernels;
}

}  // namespace bench
