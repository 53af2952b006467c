// A faulty calendar for test_core_time_faulty, the program that shows the failure path of the
// unchanged checks, through the driver's seam `LIBRARY`:
// - `date` reads the instant of 2000-02-29 as the day before, and on that day also allocates 16
//   bytes that it never frees and frees an address that no allocator handed out; it reads
//   2024-12-31 as day 31 + 256, which agrees with the right day in the low 8 bits only.
// - `rfc3339_to_time_utc` consumes one byte too few of "1985-04-12T23:20:50.52Z".
#include <cstdint>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/time/time.hpp"
#include "driver/test_core_time.hpp"

namespace test_core_time {

namespace {

using base::runtime::Allocator_Mode;
using base::runtime::Source_Code_Location;
using core::time::Time;
using core::time::Time_And_Consumed;
using core::time::Year_Month_Day;

constexpr Time LEAP_DAY_2000{951782400000000000};   // 2000-02-29 00:00:00 UTC
constexpr Time LAST_DAY_2024{1735603200000000000};  // 2024-12-31 00:00:00 UTC
constexpr std::string_view SHORT_READ_INPUT = "1985-04-12T23:20:50.52Z";

// The first page is never mapped, so no allocator hands out this address.
void* const NEVER_ALLOCATED = reinterpret_cast<void*>(uintptr_t{0x1000});

void leak_and_free_badly() noexcept {
  const base::runtime::Allocator& allocator = base::runtime::context().allocator;
  allocator.procedure(allocator.data, Allocator_Mode::Alloc, 16, 16, nullptr, 0,
                      Source_Code_Location::current());
  allocator.procedure(allocator.data, Allocator_Mode::Free, 0, 0, NEVER_ALLOCATED, 0,
                      Source_Code_Location::current());
}

Year_Month_Day faulty_date(Time t) noexcept {
  Year_Month_Day reading = core::time::date(t);
  if (t == LEAP_DAY_2000) {
    reading.day -= 1;
    leak_and_free_badly();
  }
  if (t == LAST_DAY_2024) reading.day += 256;
  return reading;
}

Time_And_Consumed faulty_rfc3339_to_time_utc(std::string_view input, bool* is_leap) noexcept {
  Time_And_Consumed reading = core::time::rfc3339_to_time_utc(input, is_leap);
  if (input == SHORT_READ_INPUT) reading.consumed -= 1;
  return reading;
}

}  // namespace

constinit const Library LIBRARY = {faulty_date, faulty_rfc3339_to_time_utc};

}  // namespace test_core_time
