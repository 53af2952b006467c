// The run-time pattern writer: the pattern's literal bytes copied, its directives parsed as they
// come and written by the field writers the compiled patterns use.
#include "core/time/layout/layout.hpp"

namespace core::layout {

Write_Result write_pattern(std::span<char> out, std::string_view pattern, time::Time t,
                           int32_t utc_offset, std::string_view zone) noexcept {
  if (utc_offset < -detail::MAX_OFFSET_SECONDS || utc_offset > detail::MAX_OFFSET_SECONDS) {
    return {0, Error::Offset_Out_Of_Range, 0};
  }
  const detail::Local_Fields fields = detail::local_fields(t, utc_offset, zone);
  std::array<char, detail::MAX_PIECE> spill;
  detail::Bounded_Sink sink{out, spill};
  // Each step is inlined into the walk, not a call per step, and checks the buffer's room once.
  const detail::Pattern_Check check = detail::walk_pattern(
      pattern,
      [&](std::size_t at) __attribute__((always_inline)) {
        sink.write_within(
            1, [&](auto& piece) __attribute__((always_inline)) {
              *piece.room(1) = pattern[at];
              piece.advance(1);
            });
      },
      [&](const detail::Parsed_Directive& parsed) __attribute__((always_inline)) {
        detail::with_directive(
            parsed, [&](detail::Directive d) __attribute__((always_inline)) {
              const std::size_t zone_length = d.conversion == 'Z' ? zone.size() : 0;
              sink.write_within(
                  detail::longest_written(d) + zone_length, [&](auto& piece)
                                                                __attribute__((always_inline)) {
                                                                  detail::write_field(piece, d,
                                                                                      fields);
                                                                });
            });
      });
  if (check.error != Error::None) return {0, check.error, static_cast<int64_t>(check.position)};
  return {sink.length(), Error::None, 0};
}

}  // namespace core::layout
