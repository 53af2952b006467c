/*
 * Writes a floating-point number as signed text in three stages: the format letter picks a
 * notation, infinities and NaN are copied as fixed words, and other values get a sign byte
 * followed by the digits std::to_chars writes for the magnitude. A text that does not fit gives an
 * empty view, though the buffer may already have been written to.
 */
#include "core/strconv/strconv.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace core::strconv {
std::string_view append_float(std::span<char> buffer, double value, char format, int precision,
                              int bit_size) noexcept {
  std::chars_format chars_format;
  switch (format) {
    case 'f':
      chars_format = std::chars_format::fixed;
      break;
    case 'e':
      chars_format = std::chars_format::scientific;
      break;
    case 'g':
      chars_format = std::chars_format::general;
      break;
    default:
      return {};
  }
  // Narrow first: a double beyond the float range becomes an infinity.
  if (bit_size == 32) value = static_cast<float>(value);
  std::string_view special;
  if (std::isnan(value)) {
    special = "NaN";
  } else if (std::isinf(value)) {
    special = value < 0 ? "-Inf" : "+Inf";
  }
  if (!special.empty()) {
    if (buffer.size() < special.size()) return {};
    std::memcpy(buffer.data(), special.data(), special.size());
    return {buffer.data(), special.size()};
  }
  if (buffer.empty()) return {};
  char* const first = buffer.data();
  char* const last = first + buffer.size();
  *first = std::signbit(value) ? '-' : '+';
  // The argument's type matters: the shortest digits of 0.1 are "0.1" as a float but
  // "0.10000000149011612" once that float is widened to double.
  const auto digits = [&](auto magnitude) {
    return precision < 0 ? std::to_chars(first + 1, last, magnitude, chars_format)
                         : std::to_chars(first + 1, last, magnitude, chars_format, precision);
  };
  const std::to_chars_result written =
      bit_size == 32 ? digits(std::fabs(static_cast<float>(value))) : digits(std::fabs(value));
  if (written.ec != std::errc{}) return {};
  return {first, written.ptr};
}

}  // namespace core::strconv
