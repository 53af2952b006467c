// Durations written in the units that parse_duration reads back.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/time/time.hpp"

namespace core::time {
namespace {

constexpr uint64_t NANOSECONDS_PER_SECOND = 1000000000;

// Text built leftwards from the end of a buffer that holds any duration.
class Leftward_Text {
 public:
  void put(std::string_view text) {
    start_ -= text.size();
    text.copy(buffer_.data() + start_, text.size());
  }
  void put(char c) { buffer_[--start_] = c; }

  // The decimal digits of `u`; "0" for zero.
  void put_integer(uint64_t u) {
    do {
      put(static_cast<char>('0' + u % 10));
      u /= 10;
    } while (u > 0);
  }

  // The last `digits` decimal digits of `u` as a fraction without its trailing zeros (and
  // without the "." when all are zero); returns what is left of `u`.
  uint64_t put_fraction(uint64_t u, int digits) {
    bool printed = false;
    for (int k = 0; k < digits; ++k, u /= 10) {
      const auto digit = static_cast<char>(u % 10);
      printed = printed || digit != 0;
      if (printed) put(static_cast<char>('0' + digit));
    }
    if (printed) put('.');
    return u;
  }

  [[nodiscard]] std::string_view view() const {
    return {buffer_.data() + start_, buffer_.size() - start_};
  }

 private:
  std::array<char, DURATION_MAX_LENGTH> buffer_;
  size_t start_ = buffer_.size();
};

// Below a second: the fraction of the largest unit that keeps a whole number before the point.
void put_below_a_second(Leftward_Text& text, uint64_t u) {
  int fraction_digits;
  if (u < 1000) {
    text.put('n');
    fraction_digits = 0;
  } else if (u < 1000000) {
    text.put("\u00B5");  // µ
    fraction_digits = 3;
  } else {
    text.put('m');
    fraction_digits = 6;
  }
  text.put_integer(text.put_fraction(u, fraction_digits));
}

// From a second on: seconds with their fraction, then minutes and hours where there are any.
void put_from_a_second(Leftward_Text& text, uint64_t u) {
  u = text.put_fraction(u, 9);  // whole seconds are left
  text.put_integer(u % 60);
  u /= 60;
  if (u == 0) return;
  text.put('m');
  text.put_integer(u % 60);
  u /= 60;
  if (u == 0) return;
  text.put('h');
  text.put_integer(u);
}

}  // namespace

int64_t duration_to_text(std::span<char> out, Duration d) noexcept {
  const auto value = static_cast<int64_t>(d);
  const uint64_t u = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  Leftward_Text text;
  text.put('s');
  if (u == 0) {
    text.put('0');
  } else if (u < NANOSECONDS_PER_SECOND) {
    put_below_a_second(text, u);
  } else {
    put_from_a_second(text, u);
  }
  if (value < 0) text.put('-');
  const std::string_view written = text.view();
  if (written.size() > out.size()) return 0;
  written.copy(out.data(), written.size());
  return std::ssize(written);
}

}  // namespace core::time
