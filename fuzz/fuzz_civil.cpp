// The ISO 8601 duration reader of the civil package on arbitrary bytes: it reads the whole input
// or nothing; whatever reads writes back and reads as the same span, with its sub-second fields
// each below 1000, and with the sign turned reads as the negation. The span read then moves a
// date and a date-time both ways and is rounded, which must refuse rather than wrap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/time/civil/civil.hpp"

namespace {

namespace civil = core::civil;

void require(bool condition) {
  if (!condition) std::abort();
}

void move_both_ways(const civil::Span& span) {
  constexpr civil::Date date{2024, 1, 31};
  const civil::Date_Time noon{date, {12, 0, 0, 0}};
  for (const civil::Overflow overflow : {civil::Overflow::Constrain, civil::Overflow::Reject}) {
    const civil::Date_Result forward = civil::add(date, span, overflow);
    require(forward.error != civil::Error::None ||
            core::datetime::validate_date(forward.date) == core::datetime::Calendar_Error::None);
    const civil::Date_Time_Result moved = civil::subtract(noon, span, overflow);
    require(moved.error != civil::Error::None ||
            core::datetime::validate_time(moved.date_time.time) ==
                core::datetime::Calendar_Error::None);
  }
  // Rounded as a whole, the span keeps one sign or is refused with nothing in it.
  for (const civil::Span_Result& rounded :
       {civil::round(span, {.largest_unit = civil::Unit::Year}, date),
        civil::round(span, {.smallest_unit = civil::Unit::Second})}) {
    require(rounded.error == civil::Error::None
                ? civil::validate_span(rounded.span) == civil::Error::None
                : rounded.span == civil::Span{});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const civil::Span_Result read = civil::parse_span(text);
  if (read.error != civil::Error::None) {
    require(read.span == civil::Span{});
    return 0;
  }
  require(read.span.milliseconds > -1000 && read.span.milliseconds < 1000);
  require(read.span.microseconds > -1000 && read.span.microseconds < 1000);
  require(read.span.nanoseconds > -1000 && read.span.nanoseconds < 1000);

  char buffer[civil::MAX_SPAN_TEXT];
  const civil::Write_Result written = civil::write_span(read.span, buffer);
  require(written.error == civil::Error::None);
  require(written.length > 0 && static_cast<std::size_t>(written.length) <= sizeof buffer);
  const std::string_view rewritten{buffer, static_cast<std::size_t>(written.length)};
  require(civil::parse_span(rewritten) == read);

  if (text[0] == '-' || text[0] == '+') {
    std::string turned{text};
    turned[0] = text[0] == '-' ? '+' : '-';
    require(civil::parse_span(turned) ==
            civil::Span_Result{civil::negated(read.span), civil::Error::None});
  }
  move_both_ways(read.span);
  return 0;
}
