// Internal: the TZif reader of the zone package. Bytes checked and split into their parts, still
// in the file's encoding; building a zone of them is zone.cpp's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/time/tz/tz.hpp"

namespace core::tz::detail {

struct Tzif_Counts {
  uint32_t isut, isstd, leap, time, type, chars;
};

// One data block, checked: transitions ascending, every index in range, every abbreviation
// terminated, offsets within -25 h..+26 h, leap records ascending.
struct Tzif_Data {
  std::size_t time_width;  // 4 or 8
  Tzif_Counts counts;
  std::span<const std::byte> times, indices, types, chars, leaps;
  std::string_view footer;  // the rule between the newlines; empty when there is none
};

struct [[nodiscard]] Tzif_Result {
  Tzif_Data data;
  Malformed_Reason reason;  // None on success
};

// Version 1 data, or the version 2+ data with its footer after the version 1 block.
Tzif_Result parse_tzif(std::span<const std::byte> bytes) noexcept;

// A signed big-endian value of `width` bytes (4 or 8) at the start of `bytes`, which holds them.
int64_t signed_at(std::span<const std::byte> bytes, std::size_t width) noexcept;

}  // namespace core::tz::detail
