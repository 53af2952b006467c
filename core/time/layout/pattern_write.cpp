// The run-time pattern writer: the pattern's literal runs copied, its directives parsed as they
// come and written by the field writers the compiled patterns use.
#include "core/time/layout/layout.hpp"

namespace core::layout {

Write_Result write_pattern(std::span<char> out, std::string_view pattern, time::Time t,
                           int32_t utc_offset, std::string_view zone) noexcept {
  if (utc_offset < -detail::MAX_OFFSET_SECONDS || utc_offset > detail::MAX_OFFSET_SECONDS) {
    return {0, Error::Offset_Out_Of_Range, 0};
  }
  const detail::Local_Fields fields = detail::local_fields(t, utc_offset, zone);
  detail::Bounded_Sink sink{out};
  // Each step is inlined into the walk, not a call per step.
  const detail::Pattern_Check check = detail::walk_pattern(
      pattern, [&](const detail::Step& step) __attribute__((always_inline)) {
        if (step.literal) {
          detail::write_literal(sink, pattern.substr(step.begin, step.length));
        } else {
          detail::write_directive(sink, step.directive, fields);
        }
      });
  if (check.error != Error::None) return {0, check.error, static_cast<int64_t>(check.position)};
  return {sink.length(), Error::None, 0};
}

}  // namespace core::layout
