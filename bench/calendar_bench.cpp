// The calendar's conversions between dates and ordinals, against std::chrono (whose years stop
// at ±32767, so it runs on 1900..2024 only), Neri and Schneider's 64-bit algorithms and, from
// ordinal to date, the backward-counting algorithm of 2025.
#include <chrono>

#include "bench/inputs.hpp"
#include "bench/kernel.hpp"
#include "bench/peers.hpp"

namespace bench {
namespace {

namespace chr = std::chrono;
using core::datetime::Date;
using core::datetime::Ordinal;

Ordinal ours_date_to_ordinal(Date date) {
  return core::datetime::unsafe_date_to_ordinal(date);
}

// sys_days counts days from 1970-01-01, so the constant moves the count to the origin that Ordinal
// uses. The year is narrowed to int, which is why only inputs within chrono's years may come here.
Ordinal chrono_date_to_ordinal(Date date) {
  const chr::year_month_day ymd{chr::year{static_cast<int>(date.year)},
                                chr::month{static_cast<unsigned>(date.month)},
                                chr::day{static_cast<unsigned>(date.day)}};
  return chr::sys_days{ymd}.time_since_epoch().count() + peer::ORDINAL_OF_1970_01_01;
}

Ordinal neri_schneider_date_to_ordinal(Date date) {
  return peer::days_from_civil(date.year, static_cast<uint32_t>(date.month),
                               static_cast<uint32_t>(date.day)) +
         peer::ORDINAL_OF_1970_01_01;
}

Date ours_ordinal_to_date(Ordinal ordinal) {
  return core::datetime::unsafe_ordinal_to_date(ordinal);
}

Date chrono_ordinal_to_date(Ordinal ordinal) {
  // The same shift backwards, made before the conversion: an ordinal equal to the constant becomes
  // day 0, which is 1970-01-01.
  const chr::year_month_day ymd{chr::sys_days{chr::days{ordinal - peer::ORDINAL_OF_1970_01_01}}};
  return {int{ymd.year()}, static_cast<int8_t>(unsigned{ymd.month()}),
          static_cast<int8_t>(unsigned{ymd.day()})};
}

Date neri_schneider_ordinal_to_date(Ordinal ordinal) {
  const peer::Civil civil = peer::civil_from_days(ordinal - peer::ORDINAL_OF_1970_01_01);
  return {civil.year, static_cast<int8_t>(civil.month), static_cast<int8_t>(civil.day)};
}

Date joffe_ordinal_to_date(Ordinal ordinal) {
  const peer::Civil civil = peer::joffe_civil_from_days(ordinal - peer::ORDINAL_OF_1970_01_01);
  return {civil.year, static_cast<int8_t>(civil.month), static_cast<int8_t>(civil.day)};
}

// Every contender returns the textbook ordinal of every date, and the date of that ordinal.
bool agree_on(const std::vector<Date>& dates, const std::vector<Ordinal>& ordinals,
              bool with_chrono) {
  // The two lists are parallel: ordinals[i] belongs to dates[i], so ordinals must be at least as
  // long as dates.
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const Date date = dates[i];
    const Ordinal ordinal = ordinals[i];
    // with_chrono is tested before the call, so chrono never sees a date whose year it can't hold.
    if (ours_date_to_ordinal(date) != ordinal || neri_schneider_date_to_ordinal(date) != ordinal ||
        (with_chrono && chrono_date_to_ordinal(date) != ordinal)) {
      return disagree("date_to_ordinal");
    }
    // The way back starts from the textbook ordinal, not from a contender's own result, so two
    // errors that cancel each other out in a round trip still show.
    if (ours_ordinal_to_date(ordinal) != date || neri_schneider_ordinal_to_date(ordinal) != date ||
        joffe_ordinal_to_date(ordinal) != date ||
        (with_chrono && chrono_ordinal_to_date(ordinal) != date)) {
      return disagree("ordinal_to_date");
    }
  }
  return true;
}

bool agree_1900_2024() {
  return agree_on(dates_1900_2024(), ordinals_1900_2024(), true);
}

// Chrono is left out because these years reach a million either way, far past its limit.
bool agree_million_years() {
  return agree_on(dates_million_years(), ordinals_million_years(), false);
}

// Each entry ties a set of inputs to one step and to the check that covers the same set, for both
// directions at once. The name's first two parts are the group in which contenders are compared,
// so they must be spelled alike within a group. Chrono appears only in the 1900-2024 groups. No
// entry names a release, since these steps return plain values and leave nothing on the scratch
// arena.
constexpr Kernel kernels[] = {
    kernel<dates_1900_2024, ours_date_to_ordinal, agree_1900_2024>(
        "date_to_ordinal/1900-2024/ours"),
    kernel<dates_1900_2024, chrono_date_to_ordinal, agree_1900_2024>(
        "date_to_ordinal/1900-2024/chrono"),
    kernel<dates_1900_2024, neri_schneider_date_to_ordinal, agree_1900_2024>(
        "date_to_ordinal/1900-2024/neri_schneider_64"),
    kernel<dates_million_years, ours_date_to_ordinal, agree_million_years>(
        "date_to_ordinal/million_years/ours"),
    kernel<dates_million_years, neri_schneider_date_to_ordinal, agree_million_years>(
        "date_to_ordinal/million_years/neri_schneider_64"),
    kernel<ordinals_1900_2024, ours_ordinal_to_date, agree_1900_2024>(
        "ordinal_to_date/1900-2024/ours"),
    kernel<ordinals_1900_2024, chrono_ordinal_to_date, agree_1900_2024>(
        "ordinal_to_date/1900-2024/chrono"),
    kernel<ordinals_1900_2024, neri_schneider_ordinal_to_date, agree_1900_2024>(
        "ordinal_to_date/1900-2024/neri_schneider_64"),
    kernel<ordinals_1900_2024, joffe_ordinal_to_date, agree_1900_2024>(
        "ordinal_to_date/1900-2024/joffe_2025"),
    kernel<ordinals_million_years, ours_ordinal_to_date, agree_million_years>(
        "ordinal_to_date/million_years/ours"),
    kernel<ordinals_million_years, neri_schneider_ordinal_to_date, agree_million_years>(
        "ordinal_to_date/million_years/neri_schneider_64"),
    kernel<ordinals_million_years, joffe_ordinal_to_date, agree_million_years>(
        "ordinal_to_date/million_years/joffe_2025"),
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Kernel> calendar_kernels() {
  return kernels;
}

}  // namespace bench
