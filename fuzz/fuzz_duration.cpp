// The duration reader on arbitrary bytes: it reads the whole input or nothing, never past the
// end; whatever reads is written and reads back to the same value, and reads with the sign turned
// as the negation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/time/time.hpp"

namespace {

namespace time = core::time;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const time::Duration_Result read = time::parse_duration(text);
  if (!read.ok) {
    require(read == time::Duration_Result{});
    return 0;
  }
  std::array<char, time::DURATION_MAX_LENGTH> written;
  const int64_t length = time::duration_to_text(written, read.duration);
  require(time::parse_duration({written.data(), static_cast<std::size_t>(length)}) == read);

  // With the sign turned: the negation, which the most negative value has not.
  if (text[0] == '-' || text[0] == '+') {
    std::string turned{text};
    turned[0] = text[0] == '-' ? '+' : '-';
    require(time::parse_duration(turned) == time::duration_neg(read.duration));
  }
  return 0;
}
