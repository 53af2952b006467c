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

// `number`, which is not negative, after zeros that bring it to `digits` digits.
void write_zero_filled(Call& call, int64_t number, int64_t digits) {
  // write_decimal fills the buffer backwards from `end` and returns the first digit, so the text
  // is the range from there up to `end`.
  std::array<char, strconv::DECIMAL_MAX> buffer;
  char* const end = buffer.data() + buffer.size();
  const std::string_view text{strconv::write_decimal(end, static_cast<uint64_t>(number)), end};
  // The directive is built here and not taken from the caller, so the format string's width and
  // flags do not reach these fields; 7 brought to two digits is "07".
  pad_text(call, {.width_given = true, .width = digits}, text, std::ssize(text), '0');
}

void fmt_location(Call& call, const Source_Code_Location& location) {
  write_text(call, location.file_path);
  write_text(call, "(");
  write_i64(call, location.line);
  write_text(call, ":");
  write_i64(call, location.column);
  write_text(call, ")");
}

// The fields of a Time are never negative: its years run from 1677 to 2262.
void fmt_time(Call& call, time::Time t) {
  const auto [year, month, day] = time::date(t);
  const auto [hour, minute, second] = time::clock_from_time(t);
  // In C++ the remainder of a negative count is zero or negative, so a second is added and the
  // remainder taken again. For `_nsec` -1 that is -1, then 999999999, which matches a clock that
  // reads 23:59:59 of the day before.
  const int64_t nanoseconds =
      (t._nsec % NANOSECONDS_PER_SECOND + NANOSECONDS_PER_SECOND) % NANOSECONDS_PER_SECOND;
  write_zero_filled(call, year, 4);
  write_text(call, "-");
  write_zero_filled(call, static_cast<int64_t>(month), 2);
  write_text(call, "-");
  write_zero_filled(call, day, 2);
  write_text(call, " ");
  write_zero_filled(call, hour, 2);
  write_text(call, ":");
  write_zero_filled(call, minute, 2);
  write_text(call, ":");
  write_zero_filled(call, second, 2);
  write_text(call, ".");
  write_zero_filled(call, nanoseconds, 9);
  write_text(call, " +0000 UTC");
}

void fmt_duration(Call& call, time::Duration d) {
  std::array<char, time::DURATION_MAX_LENGTH> text;
  const int64_t length = time::duration_to_text(text, d);
  write_text(call, {text.data(), static_cast<size_t>(length)});
}

}  // namespace

// The fixed forms are chosen by the identity of the type's descriptor, and their functions take no
// directive, so width, flags and verb do not change them. Verb 'w' skips them: a Duration of 1500
// is then written as 1500.
void fmt_named(Call& call, const Directive& directive, Argument arg, char32_t verb,
               const Type_Info* named) noexcept {
  if (verb != 'w') {
    if (named == type_info_of<Source_Code_Location>) {
      fmt_location(call, *static_cast<const Source_Code_Location*>(arg.value));
      return;
    }
    if (named == type_info_of<time::Time>) {
      fmt_time(call, *static_cast<const time::Time*>(arg.value));
      return;
    }
    if (named == type_info_of<time::Duration>) {
      fmt_duration(call, *static_cast<const time::Duration*>(arg.value));
      return;
    }
  }
  const Type_Info* underlying = named->base;
  if (underlying->kind == Type_Kind::Record) {
    // The record is rendered under the outer name, since its own type info would supply a
    // different one.
    fmt_struct(call, directive, {arg.value, underlying}, verb, named->name);
    return;
  }
  // Completes what fmt_enum writes under 'w', a dot and the enumerator, so the name must go out
  // first.
  if (verb == 'w' && underlying->kind == Type_Kind::Enum) write_text(call, named->name);
  // The address stays the same and one layer of naming comes off; a name for another named type
  // returns here through fmt_value.
  fmt_value(call, directive, {arg.value, underlying}, verb);
}

}  // namespace core::fmt
