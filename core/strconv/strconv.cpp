#include "core/strconv/strconv.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace core::strconv {
namespace {

constexpr bool is_power_of_two(unsigned base) {
  return (base & (base - 1)) == 0;
}

constexpr char prefix_letter(int base) {
  switch (base) {
    case 2:
      return 'b';
    case 8:
      return 'o';
    case 12:
      return 'z';
    case 16:
      return 'x';
    default:
      return 0;
  }
}

// Writes the digits of `u` leftwards, ending just before `end`; returns the first digit.
char* write_digits(char* end, uint64_t u, unsigned base, std::string_view digits) {
  char* p = end;
  if (base == 10) {  // a constant divisor: no division instruction
    do {
      *--p = digits[u % 10];
      u /= 10;
    } while (u != 0);
  } else if (is_power_of_two(base)) {
    const int shift = std::countr_zero(base);
    const uint64_t mask = base - 1;
    do {
      *--p = digits[u & mask];
      u >>= shift;
    } while (u != 0);
  } else {
    do {
      *--p = digits[u % base];
      u /= base;
    } while (u != 0);
  }
  return p;
}

}  // namespace

std::string_view append_bits(std::span<char> buffer, uint64_t value, int base, bool is_signed,
                             int bit_size, std::string_view digits, Int_Flags flags) noexcept {
  if (base < 2 || base > 32 || std::ssize(digits) < base || std::ssize(buffer) < APPEND_BITS_MAX) {
    return {};
  }
  const auto [magnitude, negative] = sign_and_magnitude(value, is_signed, bit_size);
  char* const end = buffer.data() + buffer.size();
  char* p = write_digits(end, magnitude, static_cast<unsigned>(base), digits);
  if (const char letter = prefix_letter(base); flags.prefix && letter != 0) {
    *--p = letter;
    *--p = '0';
  }
  if (negative) {
    *--p = '-';
  } else if (flags.plus) {
    *--p = '+';
  }
  return {p, end};
}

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
