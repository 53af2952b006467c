// Reading TZif: the counts checked against the data before any table is built, every value
// checked before the zone is.
#include "core/time/tz/tzif.hpp"

#include <algorithm>
#include <cstring>

namespace core::tz::detail {
namespace {

constexpr uint32_t MAX_TYPES = 256;  // a transition names its type in one byte
// RFC 9636: offsets should lie in -25 h..+26 h, exclusive.
constexpr int32_t MIN_UTC_OFFSET = -89999;
constexpr int32_t MAX_UTC_OFFSET = 93599;

// Big-endian reads that check what is left; the first short read sets `ok` and every later read
// yields zero, so that the parser is a straight sequence of reads with checks at its stages.
struct Byte_Reader {
  std::span<const std::byte> bytes;
  bool ok = true;

  std::span<const std::byte> take(uint64_t n) noexcept {
    if (!ok || n > bytes.size()) {
      ok = false;
      return {};
    }
    const auto part = bytes.first(static_cast<std::size_t>(n));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    return part;
  }
  uint64_t big_endian(std::size_t width) noexcept {
    uint64_t value = 0;
    for (const std::byte b : take(width)) value = value << 8 | std::to_integer<uint64_t>(b);
    return value;
  }
  uint32_t u32() noexcept { return static_cast<uint32_t>(big_endian(4)); }
};

// Magic, version and counts. `version` is 1 for a version 1 file and 2 for any later one.
Malformed_Reason read_header(Byte_Reader& r, int& version, Tzif_Counts& counts) noexcept {
  const auto magic = r.take(4);
  if (!r.ok) return Malformed_Reason::Truncated;
  if (std::memcmp(magic.data(), "TZif", 4) != 0) return Malformed_Reason::Bad_Magic;
  const auto v = static_cast<char>(r.big_endian(1));
  (void)r.take(15);
  counts = {r.u32(), r.u32(), r.u32(), r.u32(), r.u32(), r.u32()};
  if (!r.ok) return Malformed_Reason::Truncated;
  if (v != '\0' && (v < '2' || v > '9')) return Malformed_Reason::Bad_Version;
  version = v == '\0' ? 1 : 2;
  if (counts.type == 0 || counts.type > MAX_TYPES || counts.chars == 0 ||
      (counts.isut != 0 && counts.isut != counts.type) ||
      (counts.isstd != 0 && counts.isstd != counts.type)) {
    return Malformed_Reason::Bad_Counts;
  }
  return Malformed_Reason::None;
}

uint64_t block_bytes(const Tzif_Counts& c, std::size_t time_width) noexcept {
  return uint64_t{c.time} * (time_width + 1) + uint64_t{c.type} * 6 + c.chars +
         uint64_t{c.leap} * (time_width + 4) + c.isstd + c.isut;
}

// The parts of one data block and the checks of their values.
Malformed_Reason read_block(Byte_Reader& r, std::size_t width, const Tzif_Counts& c,
                            Tzif_Data& d) noexcept {
  if (block_bytes(c, width) > r.bytes.size()) return Malformed_Reason::Truncated;
  d = {width,
       c,
       r.take(uint64_t{c.time} * width),
       r.take(c.time),
       r.take(uint64_t{c.type} * 6),
       r.take(c.chars),
       r.take(uint64_t{c.leap} * (width + 4)),
       {}};
  (void)r.take(uint64_t{c.isstd} + c.isut);

  for (std::size_t i = 1; i < c.time; ++i) {
    if (signed_at(d.times.subspan((i - 1) * width), width) >=
        signed_at(d.times.subspan(i * width), width)) {
      return Malformed_Reason::Unsorted_Transitions;
    }
  }
  for (const std::byte index : d.indices) {
    if (std::to_integer<uint32_t>(index) >= c.type) return Malformed_Reason::Index_Out_Of_Range;
  }
  for (std::size_t i = 0; i < c.type; ++i) {
    const auto type = d.types.subspan(i * 6, 6);
    const int64_t offset = signed_at(type, 4);
    const auto is_dst = std::to_integer<uint8_t>(type[4]);
    const auto designation = std::to_integer<uint32_t>(type[5]);
    if (offset < MIN_UTC_OFFSET || offset > MAX_UTC_OFFSET) {
      return Malformed_Reason::Offset_Out_Of_Range;
    }
    if (is_dst > 1) return Malformed_Reason::Bad_Type;
    if (designation >= c.chars) return Malformed_Reason::Index_Out_Of_Range;
    if (std::find(d.chars.begin() + designation, d.chars.end(), std::byte{0}) == d.chars.end()) {
      return Malformed_Reason::Unterminated_Designation;
    }
  }
  for (std::size_t i = 1; i < c.leap; ++i) {
    if (signed_at(d.leaps.subspan((i - 1) * (width + 4)), width) >=
        signed_at(d.leaps.subspan(i * (width + 4)), width)) {
      return Malformed_Reason::Bad_Leap_Seconds;
    }
  }
  return Malformed_Reason::None;
}

// The footer of a version 2+ file: "\n" rule "\n".
Malformed_Reason read_footer(Byte_Reader& r, std::string_view& footer) noexcept {
  const auto rest = r.bytes;
  if (rest.empty() || rest[0] != std::byte{'\n'}) return Malformed_Reason::Bad_Footer;
  const auto end = std::find(rest.begin() + 1, rest.end(), std::byte{'\n'});
  if (end == rest.end()) return Malformed_Reason::Bad_Footer;
  footer = {reinterpret_cast<const char*>(rest.data()) + 1,
            static_cast<std::size_t>(end - rest.begin() - 1)};
  return Malformed_Reason::None;
}

}  // namespace

Tzif_Result parse_tzif(std::span<const std::byte> bytes) noexcept {
  if (bytes.size() > static_cast<uint64_t>(MAX_ZONE_BYTES))
    return {{}, Malformed_Reason::Too_Large};
  Byte_Reader r{bytes};
  Tzif_Result p{};
  int version = 0;
  Tzif_Counts counts{};
  if ((p.reason = read_header(r, version, counts)) != Malformed_Reason::None) return p;
  if (version == 1) {
    p.reason = read_block(r, 4, counts, p.data);
    return p;
  }
  if (block_bytes(counts, 4) > r.bytes.size()) return {{}, Malformed_Reason::Truncated};
  (void)r.take(block_bytes(counts, 4));
  int version2 = 0;
  if ((p.reason = read_header(r, version2, counts)) != Malformed_Reason::None) return p;
  if ((p.reason = read_block(r, 8, counts, p.data)) != Malformed_Reason::None) return p;
  p.reason = read_footer(r, p.data.footer);
  return p;
}

int64_t signed_at(std::span<const std::byte> bytes, std::size_t width) noexcept {
  Byte_Reader r{bytes};
  const uint64_t raw = r.big_endian(width);
  if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(raw));
  return static_cast<int64_t>(raw);
}

}  // namespace core::tz::detail
