// Prints the day number of a leap day, through the calendar and the scratch-string formatter.
#include <cstdio>

#include "core/fmt/fmt.hpp"
#include "core/time/datetime/datetime.hpp"

int main() {
  auto [ordinal, error] = core::datetime::date_to_ordinal({2024, 2, 29});
  if (error != core::datetime::Calendar_Error::None) return 1;
  std::string_view line = core::fmt::tprintf("2024-02-29 is day %v\n", ordinal);
  return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() ? 0 : 1;
}
