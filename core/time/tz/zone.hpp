// Internal: a loaded zone's layout, shared by the builder (zone.cpp), the files (files.cpp) and
// the look-ups (lookup.cpp). Callers see `Zone` only as an opaque type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/time/tz/tz.hpp"
#include "core/time/tz/tzif.hpp"

namespace core::tz {
namespace detail {

// A block of the context's allocator and the allocator it goes back to.
struct Block {
  std::byte* data;
  int64_t size;
  base::runtime::Allocator allocator;
};

// `size` bytes from the context's allocator, or a null block when it has none or says no.
Block allocate_block(int64_t size, int64_t alignment) noexcept;

// Returns a block to its allocator; nothing for a null block.
void free_block(const Block& block) noexcept;

// A look-up searches one bucket of 2^23 seconds (97 days) of transitions.
inline constexpr int BUCKET_SHIFT = 23;
// The seconds that the buckets cover: those of Time, with two days to spare.
inline constexpr int64_t INDEXED_LIMIT = INT64_MAX / 1000000000 + int64_t{2} * 86400;

// The zone of checked TZif data and its footer rule, or of a rule alone (either may be null),
// in one block of the context's allocator.
Load_Result build_zone(const Tzif_Data* data, const Rule* rule, std::string_view name) noexcept;

}  // namespace detail

// A time type of the zone.
struct Zone_Type {
  int32_t utc_offset;  // seconds east of UTC
  bool is_dst;         // may be set on a negative daylight saving (Europe/Dublin's winter)
  std::string_view abbreviation;  // in the zone's block, NUL-terminated there
  friend constexpr bool operator==(Zone_Type, Zone_Type) = default;
};

// Every view points into the zone's own block.
struct Zone {
  std::string_view name;
  // In ascending order: the data's transitions, then those of the footer rule up to the end of
  // the range of Time. Parallel arrays, for a binary search over the times alone.
  std::span<const int64_t> transition_times;   // seconds since 1970
  std::span<const uint16_t> transition_types;  // indices into `types`
  std::span<const Zone_Type> types;            // types[0] also holds before the first transition
  int32_t least_offset, greatest_offset;       // of the types; they bound a look-up's window
  std::span<const Leap_Second> leap_seconds;
  // An index into the search: entry b counts the transitions before second
  // bucket_origin + b·2^23, so that a look-up searches only the few transitions of one bucket.
  // Empty when no transition lies within the range of Time.
  std::span<const uint32_t> buckets;
  int64_t bucket_origin;
  Rule rule;  // the footer's or the rule string's; its names point into the zone
  bool has_rule;
  detail::Block block;  // the zone's own
};

}  // namespace core::tz
