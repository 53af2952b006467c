// The RFC 3339 writer and the full reader, each into the other. The input's first eleven bytes
// are an instant (8, little-endian), an offset in minutes (2) and a fraction setting (1), all
// taken whole so that settings out of range come up too; the rest is a text for the reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/time/time.hpp"

namespace {

namespace time = core::time;

void require(bool condition) {
  if (!condition) std::abort();
}

template <class T>
T take(const uint8_t* data) {
  T value{};
  std::memcpy(&value, data, sizeof value);
  return value;
}

// The instant with its fraction cut to `digits` (RFC3339_SHORTEST keeps all nine).
time::Time_Result truncated(time::Time t, int64_t digits) {
  int64_t unit = 1;
  for (int64_t d = digits < 0 ? 9 : digits; d < 9; ++d) unit *= 10;
  return time::time_truncate(t, time::Duration{unit});
}

// Written and read back: the same instant to the digits written, and the same offset.
void write_then_read(time::Time t, int64_t utc_offset, int64_t fraction) {
  std::array<char, time::RFC3339_MAX_LENGTH> text{};
  const int64_t length = time::time_to_rfc3339(text, t, utc_offset, fraction);
  const bool in_range = utc_offset >= -1439 && utc_offset <= 1439 &&
                        fraction >= time::RFC3339_SHORTEST && fraction <= 9;
  require((length != 0) == in_range);
  if (length == 0) return;
  const time::Rfc3339_Parsed read =
      time::parse_rfc3339({text.data(), static_cast<std::size_t>(length)});
  const auto [expected, representable] = truncated(t, fraction);
  if (!representable) {
    require(read == time::Rfc3339_Parsed{});  // a text before the start of Time
    return;
  }
  require(read == time::Rfc3339_Parsed{expected, utc_offset, false, length});
}

// Read and written back with nine digits: the same instant and offset, read again.
void read_then_write(std::string_view text) {
  const time::Rfc3339_Parsed read = time::parse_rfc3339(text);
  if (read.consumed == 0) {
    require(read == time::Rfc3339_Parsed{});
    return;
  }
  require(read.consumed >= 20 && read.consumed <= static_cast<int64_t>(text.size()));
  std::array<char, time::RFC3339_MAX_LENGTH> again{};
  const int64_t length = time::time_to_rfc3339(again, read.time, read.utc_offset, 9);
  require(length != 0);
  const time::Rfc3339_Parsed reread =
      time::parse_rfc3339({again.data(), static_cast<std::size_t>(length)});
  require(reread.time == read.time && reread.utc_offset == read.utc_offset && !reread.is_leap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  constexpr std::size_t SETTINGS = 11;
  if (size >= SETTINGS) {
    write_then_read(time::Time{take<int64_t>(data)}, take<int16_t>(data + 8),
                    take<int8_t>(data + 10));
  }
  const std::size_t skipped = size >= SETTINGS ? SETTINGS : size;
  read_then_write({reinterpret_cast<const char*>(data) + skipped, size - skipped});
  return 0;
}
