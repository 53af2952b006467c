// The duration reader on arbitrary bytes: it reads the whole input or nothing, never past the
// end; whatever reads renders and reads back to the same value, and reads with the sign turned
// as the negation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/fmt/fmt.hpp"
#include "core/time/time.hpp"

namespace {

namespace time = core::time;

void require(bool condition) {
  if (!condition) std::abort();
}

void release_scratch() {
  const base::runtime::Allocator scratch = base::runtime::context().temp_allocator;
  scratch.procedure(scratch.data, base::runtime::Allocator_Mode::Free_All, 0, 0, nullptr, 0,
                    base::runtime::Source_Code_Location::current());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const time::Duration_Result read = time::parse_duration(text);
  if (!read.ok) {
    require(read == time::Duration_Result{});
    return 0;
  }
  const std::string_view rendered = core::fmt::tprintf("%v", read.duration);
  require(time::parse_duration(rendered) == read);

  // With the sign turned: the negation, which the most negative value has not.
  if (text[0] == '-' || text[0] == '+') {
    std::string turned{text};
    turned[0] = text[0] == '-' ? '+' : '-';
    require(time::parse_duration(turned) == time::duration_neg(read.duration));
  }
  release_scratch();
  return 0;
}
