// The RFC 9557 reader of the zoned package on arbitrary bytes: it reads the whole input or
// nothing, and a zone name it hands back is a piece of the input. What reads is placed in a zone
// under every offset policy and disambiguation; each value placed writes, and the text written
// reads back as the same instant under the strictest options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "core/time/zoned/zoned.hpp"

namespace {

namespace tz = core::tz;
namespace zoned = core::zoned;

void require(bool condition) {
  if (!condition) std::abort();
}

// A zone of the rules alone, so that the target reads no file; its name is a valid zone name.
const tz::Zone* eastern() {
  static const tz::Zone_Handle zone{tz::load_rule("EST5EDT").zone};
  require(static_cast<bool>(zone));
  return zone;
}

void check_round_trip(zoned::Zoned value) {
  char text[zoned::MAX_RFC9557_TEXT];
  const zoned::Write_Result written = zoned::write_rfc9557(text, value);
  if (written.error == zoned::Error::Out_Of_Range) return;
  require(written.error == zoned::Error::None);
  const zoned::Rfc9557_Fields fields =
      zoned::read_rfc9557({text, static_cast<std::size_t>(written.length)});
  require(fields.error == zoned::Error::None && fields.zone_name == tz::name(value.zone));
  const zoned::Zoned_Result back = zoned::to_zoned(value.zone, fields, zoned::Offset_Policy::Reject,
                                                   zoned::Disambiguation::Reject);
  require(back.error == zoned::Error::None && back.zoned.instant == value.instant);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const zoned::Rfc9557_Fields fields = zoned::read_rfc9557(text);
  if (fields.error != zoned::Error::None) {
    require(fields.zone_name.empty() && fields.position >= 0 &&
            fields.position <= static_cast<int64_t>(size));
    return 0;
  }
  require(std::less_equal<>{}(text.data(), fields.zone_name.data()) &&
          std::less_equal<>{}(fields.zone_name.data() + fields.zone_name.size(),
                              text.data() + text.size()));
  for (const zoned::Offset_Policy offset :
       {zoned::Offset_Policy::Reject, zoned::Offset_Policy::Use, zoned::Offset_Policy::Ignore,
        zoned::Offset_Policy::Prefer}) {
    for (const zoned::Disambiguation policy :
         {zoned::Disambiguation::Compatible, zoned::Disambiguation::Earlier,
          zoned::Disambiguation::Later, zoned::Disambiguation::Reject}) {
      const zoned::Zoned_Result placed = zoned::to_zoned(eastern(), fields, offset, policy);
      if (placed.error == zoned::Error::None) check_round_trip(placed.zoned);
    }
  }
  return 0;
}
