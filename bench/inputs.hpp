// The inputs of the benchmarks: fixed seeds, so every run and every contender sees the same
// values, and enough of them that nothing folds to a constant or stays in a branch pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "core/time/datetime/datetime.hpp"
#include "core/time/time.hpp"

namespace bench {

// Every day of 1900-01-01 to 2024-12-31, in order: 45656 dates.
const std::vector<core::datetime::Date>& dates_1900_2024();

// Random valid dates with years in [-10^6, 10^6].
const std::vector<core::datetime::Date>& dates_million_years();

// The ordinals of the two sets of dates above, computed by the textbook algorithm.
const std::vector<core::datetime::Ordinal>& ordinals_1900_2024();
const std::vector<core::datetime::Ordinal>& ordinals_million_years();

// Random instants over the whole range of Time.
const std::vector<core::time::Time>& instants();

}  // namespace bench
