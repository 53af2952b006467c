// Named types, with the fixed forms of source locations, instants and durations.
#include <array>

#include "core/fmt/fmt.hpp"
#include "core/fmt/internal.hpp"
#include "core/strconv/strconv.hpp"

namespace core::fmt {
namespace {

using base::runtime::Source_Code_Location;
using base::runtime::Type_Info;
using base::runtime::type_info_of;
using base::runtime::Type_Kind;

constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;

// `number` after zeros that bring it to `width` digits; a negative number counts as one digit,
// so it gets width - 1 zeros before its "-".
void write_padded_number(Format_State& state, int64_t number, int64_t width) {
  int64_t zeros = width - 1;
  for (int64_t rest = number; rest >= 10; rest /= 10) --zeros;
  constexpr std::string_view ZEROS = "000000000";
  if (zeros > 0) write_text(state, ZEROS.substr(0, static_cast<size_t>(zeros)));
  write_i64(state, number);
}

void fmt_location(Format_State& state, const Source_Code_Location& location) {
  write_text(state, location.file_path);
  write_text(state, "(");
  write_i64(state, location.line);
  write_text(state, ":");
  write_i64(state, location.column);
  write_text(state, ")");
}

void fmt_time(Format_State& state, time::Time t) {
  const auto [year, month, day] = time::date(t);
  const auto [hour, minute, second] = time::clock_from_time(t);
  const int64_t nanoseconds =
      (t._nsec % NANOSECONDS_PER_SECOND + NANOSECONDS_PER_SECOND) % NANOSECONDS_PER_SECOND;
  write_padded_number(state, year, 4);
  write_text(state, "-");
  write_padded_number(state, static_cast<int64_t>(month), 2);
  write_text(state, "-");
  write_padded_number(state, day, 2);
  write_text(state, " ");
  write_padded_number(state, hour, 2);
  write_text(state, ":");
  write_padded_number(state, minute, 2);
  write_text(state, ":");
  write_padded_number(state, second, 2);
  write_text(state, ".");
  write_padded_number(state, nanoseconds, 9);
  write_text(state, " +0000 UTC");
}

// Text built leftwards from the end of a buffer that is large enough for any duration.
class Leftward_Text {
 public:
  void put(std::string_view text) {
    start_ -= text.size();
    text.copy(buffer_.data() + start_, text.size());
  }
  void put(char c) { buffer_[--start_] = c; }

  // The decimal digits of `u`; "0" for zero.
  void put_integer(uint64_t u) {
    start_ =
        static_cast<size_t>(strconv::write_decimal(buffer_.data() + start_, u) - buffer_.data());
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

  std::string_view view() const { return {buffer_.data() + start_, buffer_.size() - start_}; }

 private:
  std::array<char, 32> buffer_;
  size_t start_ = buffer_.size();
};

void fmt_duration(Format_State& state, time::Duration d) {
  const auto value = static_cast<int64_t>(d);
  uint64_t u = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (u == 0) {
    write_text(state, "0s");
    return;
  }
  Leftward_Text text;
  text.put('s');
  if (u < NANOSECONDS_PER_SECOND) {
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
  } else {
    u = text.put_fraction(u, 9);  // whole seconds are left
    text.put_integer(u % 60);
    u /= 60;
    if (u > 0) {
      text.put('m');
      text.put_integer(u % 60);
      u /= 60;
      if (u > 0) {
        text.put('h');
        text.put_integer(u);
      }
    }
  }
  if (value < 0) text.put('-');
  write_text(state, text.view());
}

}  // namespace

void fmt_named(Format_State& state, Argument arg, char32_t verb, const Type_Info* named) noexcept {
  if (verb != 'w') {
    if (named == type_info_of<Source_Code_Location>) {
      fmt_location(state, *static_cast<const Source_Code_Location*>(arg.value));
      return;
    }
    if (named == type_info_of<time::Time>) {
      fmt_time(state, *static_cast<const time::Time*>(arg.value));
      return;
    }
    if (named == type_info_of<time::Duration>) {
      fmt_duration(state, *static_cast<const time::Duration*>(arg.value));
      return;
    }
  }
  const Type_Info* underlying = named->base;
  if (underlying->kind == Type_Kind::Record) {
    fmt_struct(state, {arg.value, underlying}, verb, named->name);
    return;
  }
  if (verb == 'w' && underlying->kind == Type_Kind::Enum) write_text(state, named->name);
  fmt_value(state, {arg.value, underlying}, verb);
}

}  // namespace core::fmt
