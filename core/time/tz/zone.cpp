// Building zones: checked TZif data and its footer rule laid out in one block of the context's
// allocator, with the rule's transitions to the end of Time and the buckets of the look-ups.
#include "core/time/tz/zone.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace core::tz {
namespace detail {
namespace {

using base::runtime::Allocator_Error;
using base::runtime::Allocator_Mode;
using base::runtime::Source_Code_Location;

constexpr std::string_view UTC_RULE = "UTC0";
// Rule transitions cover the range of Time (1677-09-21 to 2262-04-11) with a year to spare on
// each side, so that a rule's first change is known before the first instant.
constexpr int64_t FIRST_RULE_YEAR = 1676;
constexpr int64_t LAST_RULE_YEAR = 2263;

int64_t year_of_second(int64_t second) noexcept {
  return time::unix_seconds_to_date_time(second, 0).date.year;
}

std::size_t align_up(std::size_t n, std::size_t alignment) noexcept {
  return (n + alignment - 1) / alignment * alignment;
}

struct Buckets {
  int64_t origin;
  std::size_t count;
};

// The buckets that hold the zone's transitions within the range of Time; a rule's run through
// the whole range.
Buckets buckets_of(const Tzif_Data* data, const Rule* rule) noexcept {
  int64_t first = INT64_MAX, last = INT64_MIN;
  if (data != nullptr && data->counts.time > 0) {
    first = signed_at(data->times, data->time_width);
    last = signed_at(data->times.subspan((data->counts.time - 1) * data->time_width),
                     data->time_width);
  }
  if (rule != nullptr && rule->has_dst) first = INT64_MIN, last = INT64_MAX;
  first = std::max(first, -INDEXED_LIMIT);
  last = std::min(last, INDEXED_LIMIT);
  if (first > last) return {0, 0};
  return {first, static_cast<std::size_t>((last - first) >> BUCKET_SHIFT) + 1};
}

// Where each table goes in the block.
struct Layout {
  std::size_t times, leaps, types, buckets, indices, chars, name, total;
};

Layout layout_of(std::size_t transitions, std::size_t leaps, std::size_t types, std::size_t buckets,
                 std::size_t chars, std::size_t name) noexcept {
  Layout l{};
  std::size_t at = sizeof(Zone);
  l.times = at = align_up(at, alignof(int64_t));
  l.leaps = at += transitions * sizeof(int64_t);
  l.types = at = align_up(at + leaps * sizeof(Leap_Second), alignof(Zone_Type));
  l.buckets = at += types * sizeof(Zone_Type);
  l.indices = at += buckets * sizeof(uint32_t);
  l.chars = at += transitions * sizeof(uint16_t);
  l.name = at += chars;
  l.total = at + name;
  return l;
}

// Entry b: how many of the ascending `values` come before the start of bucket b.
void fill_buckets(std::span<const int64_t> values, int64_t origin,
                  std::span<uint32_t> buckets) noexcept {
  std::size_t before = 0;
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    const int64_t start = origin + (static_cast<int64_t>(b) << BUCKET_SHIFT);
    while (before < values.size() && values[before] < start) ++before;
    buckets[b] = static_cast<uint32_t>(before);
  }
}

// The zone under construction: the block's tables as they fill.
class Builder {
 public:
  Builder(std::byte* block, const Layout& l) noexcept
      : times_(reinterpret_cast<int64_t*>(block + l.times)),
        leaps_(reinterpret_cast<Leap_Second*>(block + l.leaps)),
        types_(reinterpret_cast<Zone_Type*>(block + l.types)),
        buckets_(reinterpret_cast<uint32_t*>(block + l.buckets)),
        indices_(reinterpret_cast<uint16_t*>(block + l.indices)),
        chars_(reinterpret_cast<char*>(block + l.chars)),
        name_(reinterpret_cast<char*>(block + l.name)) {}

  // The data's tables. Without transitions a footer rule governs every instant (RFC 9636), so
  // the data's types are left out and the rule's standard time becomes the first type.
  void add_data(const Tzif_Data& d, bool rule_follows) noexcept {
    std::memcpy(chars_, d.chars.data(), d.chars.size());
    char_count_ = d.chars.size();
    if (d.counts.time > 0 || !rule_follows) {
      for (std::size_t i = 0; i < d.counts.type; ++i) {
        const auto type = d.types.subspan(i * 6, 6);
        types_[type_count_++] = {static_cast<int32_t>(signed_at(type, 4)),
                                 std::to_integer<uint8_t>(type[4]) != 0,
                                 abbreviation(std::to_integer<std::size_t>(type[5]))};
      }
    }
    for (std::size_t i = 0; i < d.counts.time; ++i) {
      push(signed_at(d.times.subspan(i * d.time_width), d.time_width),
           std::to_integer<uint16_t>(d.indices[i]));
    }
    const std::size_t leap_width = d.time_width + 4;
    for (std::size_t i = 0; i < d.counts.leap; ++i) {
      const auto leap = d.leaps.subspan(i * leap_width, leap_width);
      leaps_[leap_count_++] = {signed_at(leap, d.time_width),
                               static_cast<int32_t>(signed_at(leap.subspan(d.time_width), 4))};
    }
  }

  // From the data's last transition on the rule governs (RFC 9636, 3.3): that transition takes
  // the type the rule gives at its instant, and the rule's later changes follow, to the end of
  // Time. A change to the type already in effect is no change; one at or before the previous
  // change replaces it, as where an all-year rule ends a year at the instant it starts the next.
  // The rule's names are pointed into the zone.
  void add_rule(Rule& rule) noexcept {
    const uint16_t std_type = type_of(rule.std_offset, false, rule.std_abbreviation);
    rule.std_abbreviation = types_[std_type].abbreviation;
    const std::size_t data_count = count_;
    uint16_t* const last_data_type = data_count == 0 ? nullptr : &indices_[data_count - 1];
    if (!rule.has_dst) {
      if (last_data_type != nullptr) *last_data_type = std_type;
      return;
    }
    const uint16_t dst_type = type_of(rule.dst_offset, true, rule.dst_abbreviation);
    rule.dst_abbreviation = types_[dst_type].abbreviation;
    const int64_t after = data_count == 0 ? INT64_MIN : times_[data_count - 1];
    const int64_t first_year =
        data_count == 0 ? FIRST_RULE_YEAR : std::max(FIRST_RULE_YEAR, year_of_second(after) - 1);
    for (int64_t year = first_year; year <= LAST_RULE_YEAR; ++year) {
      const auto [start, end, ok] = rule_transitions(rule, year);
      const bool start_first = start < end;
      const Change changes[] = {{start_first ? start : end, start_first ? dst_type : std_type},
                                {start_first ? end : start, start_first ? std_type : dst_type}};
      // Before a year's first change the rule holds what that change ends.
      if (year == first_year && last_data_type != nullptr) {
        *last_data_type = changes[0].type == dst_type ? std_type : dst_type;
      }
      for (const Change& change : changes) {
        if (change.at > after) {
          push_rule_change(change, data_count);
        } else if (last_data_type != nullptr) {
          *last_data_type = change.type;
        }
      }
    }
  }

  Zone finish(std::string_view name, const Rule* rule, Buckets buckets) noexcept {
    if (!name.empty()) std::memcpy(name_, name.data(), name.size());
    const std::span<uint32_t> bucket_counts{buckets_, buckets.count};
    fill_buckets({times_, count_}, buckets.origin, bucket_counts);
    Zone zone{};
    zone.buckets = bucket_counts;
    zone.bucket_origin = buckets.origin;
    zone.name = {name_, name.size()};
    zone.transition_times = {times_, count_};
    zone.transition_types = {indices_, count_};
    zone.types = {types_, type_count_};
    const auto [least, greatest] = std::minmax_element(
        types_, types_ + type_count_,
        [](const Zone_Type& a, const Zone_Type& b) { return a.utc_offset < b.utc_offset; });
    zone.least_offset = least->utc_offset;
    zone.greatest_offset = greatest->utc_offset;
    zone.leap_seconds = {leaps_, leap_count_};
    if (rule != nullptr) {
      zone.rule = *rule;
      zone.has_rule = true;
    }
    return zone;
  }

 private:
  struct Change {
    int64_t at;
    uint16_t type;
  };

  void push(int64_t at, uint16_t type) noexcept {
    times_[count_] = at;
    indices_[count_] = type;
    ++count_;
  }

  void push_rule_change(Change change, std::size_t data_count) noexcept {
    while (count_ > data_count && times_[count_ - 1] >= change.at) --count_;
    const uint16_t in_effect = count_ == 0 ? 0 : indices_[count_ - 1];
    if (change.type != in_effect) push(change.at, change.type);
  }

  std::string_view abbreviation(std::size_t offset) const noexcept { return {chars_ + offset}; }

  // The offset of `name` among the abbreviations, appended when missing. The data's bytes
  // after its last NUL are no name.
  std::size_t name_offset(std::string_view name) noexcept {
    for (std::size_t at = 0; at < char_count_;) {
      const void* nul = std::memchr(chars_ + at, 0, char_count_ - at);
      if (nul == nullptr) break;
      const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - (chars_ + at));
      if (std::string_view{chars_ + at, length} == name) return at;
      at += length + 1;
    }
    const std::size_t at = char_count_;
    std::memcpy(chars_ + at, name.data(), name.size());
    chars_[at + name.size()] = '\0';
    char_count_ += name.size() + 1;
    return at;
  }

  uint16_t type_of(int32_t offset, bool is_dst, std::string_view name) noexcept {
    for (std::size_t i = 0; i < type_count_; ++i) {
      const Zone_Type& t = types_[i];
      if (t.utc_offset == offset && t.is_dst == is_dst && t.abbreviation == name) {
        return static_cast<uint16_t>(i);
      }
    }
    types_[type_count_] = {offset, is_dst, abbreviation(name_offset(name))};
    return static_cast<uint16_t>(type_count_++);
  }

  int64_t* times_;
  Leap_Second* leaps_;
  Zone_Type* types_;
  uint32_t* buckets_;
  uint16_t* indices_;
  char* chars_;
  char* name_;
  std::size_t count_ = 0, type_count_ = 0, char_count_ = 0, leap_count_ = 0;
};

Load_Result malformed(Malformed_Reason reason) noexcept {
  return {nullptr, Load_Error::Malformed, reason};
}

}  // namespace

Block allocate_block(int64_t size, int64_t alignment) noexcept {
  const base::runtime::Allocator allocator = base::runtime::context().allocator;
  if (allocator.procedure == nullptr) return {};
  const auto [memory, error] =
      allocator.procedure(allocator.data, Allocator_Mode::Alloc_Non_Zeroed, size, alignment,
                          nullptr, 0, Source_Code_Location::current());
  if (error != Allocator_Error::None || memory.data() == nullptr) return {};
  return {memory.data(), size, allocator};
}

void free_block(const Block& block) noexcept {
  if (block.data == nullptr) return;
  (void)block.allocator.procedure(block.allocator.data, Allocator_Mode::Free, 0, 0, block.data,
                                  block.size, Source_Code_Location::current());
}

Load_Result build_zone(const Tzif_Data* data, const Rule* rule, std::string_view name) noexcept {
  std::size_t transitions = 0, leaps = 0, types = 2, chars = 0;
  if (data != nullptr) {
    transitions = data->counts.time;
    leaps = data->counts.leap;
    types += data->counts.type;
    chars += data->counts.chars;
  }
  if (rule != nullptr) {
    chars += rule->std_abbreviation.size() + rule->dst_abbreviation.size() + 2;
    if (rule->has_dst)
      transitions += 2 * static_cast<std::size_t>(LAST_RULE_YEAR - FIRST_RULE_YEAR + 1);
  }
  const Buckets buckets = buckets_of(data, rule);
  const Layout layout = layout_of(transitions, leaps, types, buckets.count, chars, name.size());
  const Block block = allocate_block(static_cast<int64_t>(layout.total), alignof(Zone));
  if (block.data == nullptr) return {nullptr, Load_Error::Out_Of_Memory, {}};
  Builder builder{block.data, layout};
  if (data != nullptr) builder.add_data(*data, rule != nullptr);
  Rule zone_rule = rule != nullptr ? *rule : Rule{};
  if (rule != nullptr) builder.add_rule(zone_rule);
  Zone* zone =
      new (block.data) Zone(builder.finish(name, rule != nullptr ? &zone_rule : nullptr, buckets));
  zone->block = block;
  return {zone, Load_Error::None, Malformed_Reason::None};
}

}  // namespace detail

Load_Result load_from_bytes(std::span<const std::byte> bytes, std::string_view name) noexcept {
  const auto [data, reason] = detail::parse_tzif(bytes);
  if (reason != Malformed_Reason::None) return detail::malformed(reason);
  if (data.footer.empty()) return detail::build_zone(&data, nullptr, name);
  const auto [rule, ok] = parse_rule(data.footer);
  if (!ok) return detail::malformed(Malformed_Reason::Bad_Footer);
  return detail::build_zone(&data, &rule, name);
}

Load_Result load_rule(std::string_view text) noexcept {
  const auto [rule, ok] = parse_rule(text);
  if (!ok) return detail::malformed(Malformed_Reason::Bad_Footer);
  return detail::build_zone(nullptr, &rule, text);
}

Load_Result load_utc() noexcept {
  const auto [rule, ok] = parse_rule(detail::UTC_RULE);
  (void)ok;
  return detail::build_zone(nullptr, &rule, "UTC");
}

void destroy(const Zone* zone) noexcept {
  if (zone == nullptr) return;
  const detail::Block block = zone->block;  // a copy: the zone lives in the block it frees
  detail::free_block(block);
}

}  // namespace core::tz
