// Test support: TZif files made to measure, byte for byte as RFC 9636 lays them out, so that
// the tests own every transition, type and footer they look up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::tz::testing {

struct Type {
  int32_t offset;
  uint8_t is_dst;
  uint8_t designation;
};

// Unless a test says otherwise, a small zone: "STD" at -1 h, and "DST" at 0 from 1000000000 s
// to 1010000000 s; then the footer's rule, which agrees with the last transition.
struct Tzif {
  char version = '2';
  std::vector<int64_t> times{1000000000, 1010000000};
  std::vector<uint8_t> indices{1, 0};
  std::vector<Type> types{{-3600, 0, 0}, {0, 1, 4}};
  std::string chars{"STD\0DST\0", 8};
  std::vector<std::pair<int64_t, int32_t>> leaps;
  std::optional<uint32_t> isut_count, isstd_count;
  std::string footer = "\nSTD1DST,M3.5.0,M10.5.0/3\n";

  std::vector<std::byte> bytes() const {
    std::vector<std::byte> out;
    block(out, 4);
    if (version != '\0') {
      block(out, 8);
      for (const char c : footer) out.push_back(std::byte(c));
    }
    return out;
  }

 private:
  static void put(std::vector<std::byte>& out, uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
      out.push_back(std::byte((value >> shift) & 0xff));
    }
  }

  void block(std::vector<std::byte>& out, int width) const {
    for (const char c : std::string_view("TZif")) out.push_back(std::byte(c));
    out.push_back(std::byte(version));
    out.insert(out.end(), 15, std::byte{0});
    const auto type_count = static_cast<uint32_t>(types.size());
    const uint32_t isut = isut_count.value_or(type_count), isstd = isstd_count.value_or(type_count);
    for (const auto count :
         {isut, isstd, static_cast<uint32_t>(leaps.size()), static_cast<uint32_t>(times.size()),
          type_count, static_cast<uint32_t>(chars.size())}) {
      put(out, count, 4);
    }
    for (const int64_t t : times) put(out, static_cast<uint64_t>(t), width);
    for (const uint8_t i : indices) out.push_back(std::byte(i));
    for (const Type& t : types) {
      put(out, static_cast<uint32_t>(t.offset), 4);
      out.push_back(std::byte(t.is_dst));
      out.push_back(std::byte(t.designation));
    }
    for (const char c : chars) out.push_back(std::byte(c));
    for (const auto& [occurrence, correction] : leaps) {
      put(out, static_cast<uint64_t>(occurrence), width);
      put(out, static_cast<uint32_t>(correction), 4);
    }
    out.insert(out.end(), isstd + isut, std::byte{0});
  }
};

}  // namespace core::tz::testing
