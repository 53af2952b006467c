// The renderings of values by the kind of their type.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/fmt/fmt.hpp"
#include "core/fmt/internal.hpp"
#include "core/strconv/strconv.hpp"
#include "core/unicode/utf8/utf8.hpp"

namespace core::fmt {
namespace {

using base::runtime::Type_Info;
using base::runtime::Type_Kind;

// Digit strings are built here; the largest is far smaller (strconv::APPEND_BITS_MAX).
constexpr size_t DIGIT_BUFFER_SIZE = 256;
// Any float in fixed or scientific notation with its default precision fits.
constexpr size_t FLOAT_BUFFER_SIZE = 1024;

bool is_absent(Argument arg) {
  return arg.value == nullptr || arg.type == nullptr;
}

template <class T>
const T& load(Argument arg) {
  return *static_cast<const T*>(arg.value);
}

int integer_bit_size(const Type_Info* type) {
  return static_cast<int>(type->size * 8);
}

// Named types and enumerations stand on an underlying type; this is the type below them all.
const Type_Info* core_type(const Type_Info* type) {
  while (type->kind == Type_Kind::Named || type->kind == Type_Kind::Enum) type = type->base;
  return type;
}

std::string_view text_of(Argument arg) {
  switch (arg.type->kind) {
    case Type_Kind::String:
      return load<std::string_view>(arg);
    case Type_Kind::Std_String:
      return load<std::string>(arg);
    default: {
      const char* chars = static_cast<const char*>(arg.value);
      return {chars, strnlen(chars, static_cast<size_t>(arg.type->size))};
    }
  }
}

// write_repeated past the length of one run: a run at a time.
[[gnu::noinline]] void write_long_repeat(Format_State& state, std::string_view run, int64_t count) {
  for (; count > std::ssize(run); count -= std::ssize(run)) write_text(state, run);
  write_text(state, run.substr(0, static_cast<size_t>(count)));
}

// `count` times `c`, which is "0" or " ", in one piece when the count is small, as nearly all
// are.
inline void write_repeated(Format_State& state, char c, int64_t count) {
  const std::string_view run = c == '0' ? ZEROS : BLANKS;
  if (count > std::ssize(run)) [[unlikely]] {
    write_long_repeat(state, run, count);
  } else if (count > 0) {
    write_text(state, run.substr(0, static_cast<size_t>(count)));
  }
}

// The pad characters of fmt_write_padding.
inline void write_padding(Format_State& state, int64_t count) {
  write_repeated(state, state.flag_blank ? ' ' : '0', count);
}

// _pad for a text of `characters` characters.
void pad_text(Format_State& state, std::string_view text, int64_t characters) {
  const int64_t pad = state.width_given ? state.width - characters : 0;
  if (pad <= 0) {
    write_text(state, text);
  } else if (state.flag_minus) {
    write_text(state, text);
    write_padding(state, pad);
  } else if (!state.flag_blank && text.starts_with('-')) {
    write_text(state, "-");
    write_padding(state, pad);
    write_text(state, text.substr(1));
  } else {
    write_padding(state, pad);
    write_text(state, text);
  }
}

// The bytes of `text`, each as a hexadecimal number with the directive's width; the blank flag
// puts one blank between them instead of blank-filling.
void fmt_string_hex(Format_State& state, std::string_view text, std::string_view digits) {
  const bool separate = state.flag_blank;
  state.flag_blank = false;
  for (size_t k = 0; k < text.size(); ++k) {
    if (k > 0 && separate) write_text(state, " ");
    _fmt_int(state, static_cast<unsigned char>(text[k]), 16, false, 8, digits);
  }
  state.flag_blank = separate;
}

void fmt_unicode_point(Format_State& state, uint64_t value, char32_t verb) {
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(value));
  if (low < 0 || low > static_cast<int32_t>(utf8::MAX_RUNE)) {
    fmt_bad_verb(state, verb);
    return;
  }
  write_text(state, "U+");
  _fmt_int(state, value, 16, false, 64, DIGITS_UPPER);
}

// "0h" and the bits of the float in hexadecimal, all of its digits.
void fmt_float_bits(Format_State& state, double value, int bit_size, std::string_view digits) {
  uint64_t bits;
  if (bit_size == 32) {
    const auto narrow = static_cast<float>(value);
    uint32_t bits32;
    std::memcpy(&bits32, &narrow, sizeof bits32);
    bits = bits32;
  } else {
    std::memcpy(&bits, &value, sizeof bits);
  }
  std::array<char, 2 + 16> text{'0', 'h'};
  const int digit_count = bit_size / 4;
  for (int k = digit_count; k > 0; --k, bits >>= 4)
    text[static_cast<size_t>(k) + 1] = digits[bits & 0xF];
  _pad(state, {text.data(), static_cast<size_t>(2 + digit_count)});
}

void fmt_float(Format_State& state, double value, int bit_size, char32_t verb) {
  char notation;
  int64_t default_precision;
  switch (verb) {
    case 'e':
    case 'E':
      notation = 'e';
      default_precision = 6;
      break;
    case 'f':
    case 'F':
      notation = 'f';
      default_precision = 3;
      break;
    case 'g':
    case 'G':
    case 'v':
    case 'w':
      notation = 'g';
      default_precision = -1;  // the fewest digits that read back
      break;
    case 'h':
      fmt_float_bits(state, value, bit_size, DIGITS_LOWER);
      return;
    case 'H':
      fmt_float_bits(state, value, bit_size, DIGITS_UPPER);
      return;
    default:
      fmt_bad_verb(state, verb);
      return;
  }
  const int64_t precision = state.precision_given ? state.precision : default_precision;
  std::array<char, FLOAT_BUFFER_SIZE> buffer;
  const std::string_view text =
      strconv::append_float(buffer, value, notation, static_cast<int>(precision), bit_size);
  if (text.empty()) {
    write_marker(state, Marker::Bad_Precision);  // more digits than the buffer holds
    return;
  }
  if (verb == 'E' || verb == 'G')
    std::replace(buffer.data(), buffer.data() + text.size(), 'e', 'E');
  const bool keep_plus = state.flag_plus || text == "+Inf";
  _pad(state, text[0] == '+' && !keep_plus ? text.substr(1) : text);
}

bool is_composite(const Type_Info* type) {
  if (type->kind == Type_Kind::Named) type = type->base;
  return type->kind == Type_Kind::Record;
}

// A pointer to a record renders as "&" and the record, one level deep; others as addresses.
void fmt_pointer_value(Format_State& state, Argument arg, char32_t verb) {
  const void* address = load<const void*>(arg);
  const Type_Info* element = arg.type->base;
  if (element != nullptr && verb != 'p' && is_composite(element)) {
    if (address == nullptr) {
      write_text(state, "<nil>");
      return;
    }
    if (state.pointer_depth < 1) {
      write_text(state, "&");
      ++state.pointer_depth;
      fmt_value(state, {address, element}, verb);
      --state.pointer_depth;
      return;
    }
  }
  fmt_pointer(state, address, verb);
}

// fmt_value for everything but integers.
void fmt_other_value(Format_State& state, Argument arg, char32_t verb) {
  const Type_Info* type = arg.type;
  switch (type->kind) {
    default:
      return;  // integers, which fmt_value takes first
    case Type_Kind::Rune:
      fmt_rune(state, load<char32_t>(arg), verb);
      return;
    case Type_Kind::F32:
      fmt_float(state, load<float>(arg), 32, verb);
      return;
    case Type_Kind::F64:
      fmt_float(state, load<double>(arg), 64, verb);
      return;
    case Type_Kind::Bool:
      fmt_bool(state, load<bool>(arg), verb);
      return;
    case Type_Kind::String:
    case Type_Kind::Std_String:
    case Type_Kind::Char_Array:
      fmt_string(state, text_of(arg), verb);
      return;
    case Type_Kind::Cstring:
      fmt_cstring(state, load<const char*>(arg), verb);
      return;
    case Type_Kind::Pointer:
      fmt_pointer_value(state, arg, verb);
      return;
    case Type_Kind::Type_Id:
      write_type_name(state, load<const Type_Info*>(arg));
      return;
    case Type_Kind::Any:
      fmt_arg(state, load<Argument>(arg), verb);
      return;
    case Type_Kind::Enum:
      fmt_enum(state, arg, verb);
      return;
    case Type_Kind::Record:
      fmt_struct(state, arg, verb, type->name);
      return;
    case Type_Kind::Named:
      fmt_named(state, arg, verb, type);
      return;
  }
}

// _fmt_int, inlined into the decimal verbs of int_verbs.
inline void int_digits(Format_State& state, uint64_t value, int base, bool is_signed, int bit_size,
                       std::string_view digits) {
  if (state.precision_given && state.precision == 0 &&
      strconv::sign_and_magnitude(value, is_signed, bit_size).magnitude == 0) {
    fmt_write_padding(state, state.width);
    return;
  }
  std::array<char, DIGIT_BUFFER_SIZE> buffer;  // written by append_bits before it is read
  const std::string_view text =
      // cppcheck-suppress legacyUninitvar
      strconv::append_bits(buffer, value, base, is_signed, bit_size, digits,
                           {.prefix = state.flag_sharp, .plus = state.flag_plus});
  pad_text(state, text, std::ssize(text));  // digits are ASCII: one byte, one character
}

// fmt_int, inlined into fmt_value, where nearly every integer comes from.
[[gnu::always_inline]] inline void int_verbs(Format_State& state, uint64_t value, bool is_signed,
                                             int bit_size, char32_t verb) {
  switch (verb) {
    case 'v':
    case 'd':
    case 'i':
    case 'w': {
      const strconv::Sign_Magnitude split = strconv::sign_and_magnitude(value, is_signed, bit_size);
      fmt_decimal(state, split.magnitude, split.negative);
      return;
    }
    case 'b':
      _fmt_int(state, value, 2, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'o':
      _fmt_int(state, value, 8, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'z':
      _fmt_int(state, value, 12, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'x':
      _fmt_int(state, value, 16, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'X':
      _fmt_int(state, value, 16, is_signed, bit_size, DIGITS_UPPER);
      return;
    case 'c':
    case 'r':
      fmt_rune(state, static_cast<char32_t>(value), verb);
      return;
    case 'U':
      fmt_unicode_point(state, value, verb);
      return;
    case 'm':
      _fmt_memory(state, value, is_signed, bit_size, MEMORY_LOWER);
      return;
    case 'M':
      _fmt_memory(state, value, is_signed, bit_size, MEMORY_UPPER);
      return;
    default:
      fmt_bad_verb(state, verb);
      return;
  }
}

}  // namespace

void write_decimal_pieces(Format_State& state, const Decimal_Pieces& d) noexcept {
  struct {
    Format_State& state;
    const Decimal_Pieces& d;
    void minus() { write_text(state, "-"); }
    void padding(int64_t count) { write_padding(state, count); }
    void number(char sign) {
      std::array<char, DECIMAL_PIECE_MAX> buffer;
      char* const end = put_number(buffer.data(), sign, d.magnitude, d.digits);
      write_text(state, {buffer.data(), end});
    }
  } through_writes{state, d};
  put_decimal_pieces(d, through_writes);
}

void write_i64(Format_State& state, int64_t value) noexcept {
  std::array<char, 1 + strconv::DECIMAL_MAX> buffer;
  char* const end = buffer.data() + buffer.size();
  const auto magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* first = strconv::write_decimal(end, magnitude);
  if (value < 0) *--first = '-';
  write_text(state, {first, end});
}

void write_u64(Format_State& state, uint64_t value) noexcept {
  std::array<char, strconv::DECIMAL_MAX> buffer;
  char* const end = buffer.data() + buffer.size();
  write_text(state, {strconv::write_decimal(end, value), end});
}

void write_rune(Format_State& state, char32_t r) noexcept {
  write_text(state, utf8::encode_rune(r).view());
}

void fmt_struct(Format_State& state, Argument arg, char32_t verb, std::string_view name) noexcept {
  if (verb != 'v' && verb != 'w') {
    fmt_bad_verb(state, verb);
    return;
  }
  write_text(state, name);
  write_text(state, "{");
  ++state.record_depth;
  const std::span<const base::runtime::Record_Field> fields = arg.type->fields;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) write_text(state, ", ");
    write_text(state, fields[k].name);
    write_text(state, " = ");
    fmt_value(state, {static_cast<const std::byte*>(arg.value) + fields[k].offset, fields[k].type},
              verb);
  }
  --state.record_depth;
  write_text(state, "}");
}

void write_type_name(Format_State& state, const Type_Info* type) noexcept {
  if (type == nullptr) {
    write_text(state, "<nil>");
  } else if (type->kind == Type_Kind::Pointer && type->base != nullptr) {
    write_text(state, "^");
    write_type_name(state, type->base);
  } else {
    write_text(state, type->name);
  }
}

Int_From_Arg int_from_arg(std::span<const Argument> args, int64_t index) noexcept {
  if (index >= std::ssize(args)) return {0, index, true};
  const Argument arg = args[static_cast<size_t>(index)];
  if (is_absent(arg)) return {0, index, false};
  const Type_Info* type = core_type(arg.type);
  const Argument plain{arg.value, type};
  if (type->kind == Type_Kind::Rune) return {load<char32_t>(plain), index + 1, true};
  if (!base::runtime::is_integer(type->kind)) return {0, index, false};
  const uint64_t bits = integer_bits(plain);
  if (!base::runtime::is_signed_integer(type->kind) && bits > INT64_MAX) return {0, index, false};
  return {static_cast<int64_t>(bits), index + 1, true};
}

void fmt_arg(Format_State& state, Argument arg, char32_t verb) noexcept {
  if (is_absent(arg)) {
    write_text(state, "<nil>");
    return;
  }
  state.current_arg = arg;
  if (verb == 'T') {
    write_type_name(state,
                    arg.type->kind == Type_Kind::Type_Id ? load<const Type_Info*>(arg) : arg.type);
    return;
  }
  fmt_value(state, arg, verb);
}

void fmt_value(Format_State& state, Argument arg, char32_t verb) noexcept {
  const Type_Info* type = arg.type;
  if (is_decimal_integer(arg, verb)) [[likely]] {
    fmt_integer_decimal(state, arg);
  } else if (base::runtime::is_integer(type->kind)) {
    fmt_int(state, integer_bits(arg), base::runtime::is_signed_integer(type->kind),
            integer_bit_size(type), verb);
  } else {
    fmt_other_value(state, arg, verb);
  }
}

void fmt_bad_verb(Format_State& state, char32_t verb) noexcept {
  const bool was_reporting = state.reporting_bad_verb;
  state.reporting_bad_verb = true;
  write_marker(
      state, Marker::Bad_Verb,
      [&] {
        if (is_absent(state.current_arg)) {
          write_text(state, "<nil>");
        } else {
          write_type_name(state, state.current_arg.type);
          write_text(state, "=");
          fmt_value(state, state.current_arg, 'v');
        }
      },
      verb);
  state.reporting_bad_verb = was_reporting;
}

void fmt_int(Format_State& state, uint64_t value, bool is_signed, int bit_size,
             char32_t verb) noexcept {
  int_verbs(state, value, is_signed, bit_size, verb);
}

void _fmt_int(Format_State& state, uint64_t value, int base, bool is_signed, int bit_size,
              std::string_view digits) noexcept {
  int_digits(state, value, base, is_signed, bit_size, digits);
}

void _pad(Format_State& state, std::string_view text) noexcept {
  pad_text(state, text, state.width_given ? utf8::rune_count(text) : 0);
}

void fmt_write_padding(Format_State& state, int64_t count) noexcept {
  write_padding(state, count);
}

void _fmt_memory(Format_State& state, uint64_t value, bool is_signed, int bit_size,
                 std::string_view units) noexcept {
  const auto [magnitude, negative] = strconv::sign_and_magnitude(value, is_signed, bit_size);
  const int64_t decimals = state.precision_given ? state.precision : magnitude < 1024 ? 0 : 2;

  uint64_t divisor = 1;
  size_t unit_offset = 0;
  size_t unit_length = 1;
  for (uint64_t rest = magnitude; rest >= 1024; rest /= 1024) {
    divisor *= 1024;
    unit_offset += unit_length + 1;
    unit_length = 3;
  }
  if (state.flag_sharp) {
    ++unit_length;
  } else {
    ++unit_offset;
  }
  const std::string_view unit = units.substr(unit_offset, unit_length);

  const double amount = static_cast<double>(magnitude) / static_cast<double>(divisor);
  std::array<char, DIGIT_BUFFER_SIZE> buffer;
  const std::string_view number =
      strconv::append_float(std::span{buffer}.first(buffer.size() - unit.size()),
                            negative ? -amount : amount, 'f', static_cast<int>(decimals));
  if (number.empty()) {
    write_marker(state, Marker::Bad_Precision);  // more decimals than the buffer holds
    return;
  }
  std::memcpy(buffer.data() + number.size(), unit.data(), unit.size());
  const std::string_view text{buffer.data(), number.size() + unit.size()};
  _pad(state, state.flag_plus ? text : text.substr(text[0] == '+' ? 1 : 0));
}

void fmt_string(Format_State& state, std::string_view text, char32_t verb) noexcept {
  if (state.length_limit) {
    text = text.substr(
        0, static_cast<size_t>(std::clamp<int64_t>(*state.length_limit, 0, std::ssize(text))));
  }
  if (verb == 'v' && state.record_depth > 0 && !state.reporting_bad_verb) verb = 'q';
  switch (verb) {
    case 's':
    case 'v': {
      const int64_t fill = state.width_given ? state.width - std::ssize(text) : 0;
      if (!state.flag_minus) write_repeated(state, ' ', fill);
      write_text(state, text);
      if (state.flag_minus) write_repeated(state, ' ', fill);
      return;
    }
    case 'q':
    case 'w':
      write_quoted_string(state, text, '"');
      return;
    case 'x':
      fmt_string_hex(state, text, DIGITS_LOWER);
      return;
    case 'X':
      fmt_string_hex(state, text, DIGITS_UPPER);
      return;
    default:
      fmt_bad_verb(state, verb);
      return;
  }
}

void fmt_cstring(Format_State& state, const char* text, char32_t verb) noexcept {
  fmt_string(state, text == nullptr ? std::string_view{} : std::string_view{text}, verb);
}

void fmt_bool(Format_State& state, bool value, char32_t verb) noexcept {
  if (verb == 't' || verb == 'v' || verb == 'w') {
    fmt_string(state, value ? "true" : "false", 's');
  } else {
    fmt_bad_verb(state, verb);
  }
}

void fmt_rune(Format_State& state, char32_t r, char32_t verb) noexcept {
  switch (verb) {
    case 'c':
    case 'r':
    case 'v':
      write_rune(state, r);
      return;
    case 'q':
    case 'w':
      write_quoted_rune(state, r);
      return;
    default:
      fmt_int(state, r, false, 32, verb);
      return;
  }
}

Enum_Name enum_value_to_string(Argument arg) noexcept {
  if (is_absent(arg) || arg.type->kind != Type_Kind::Enum) return {{}, false};
  const uint64_t bits = integer_bits({arg.value, arg.type->base});
  for (const base::runtime::Enum_Value& e : arg.type->enumerators) {
    if (static_cast<uint64_t>(e.value) == bits) return {e.name, true};
  }
  return {{}, false};
}

void fmt_enum(Format_State& state, Argument arg, char32_t verb) noexcept {
  if (is_absent(arg)) {
    write_text(state, "<nil>");
    return;
  }
  if (arg.type->kind != Type_Kind::Enum) {
    fmt_bad_verb(state, verb);
    return;
  }
  const Argument integer{arg.value, arg.type->base};
  switch (verb) {
    case 'd':
    case 'f':
    case 'i':
      fmt_value(state, integer, verb);
      return;
    case 's':
    case 'v':
    case 'q':
    case 'w':
      break;
    default:
      fmt_bad_verb(state, verb);
      return;
  }
  const auto [name, found] = enum_value_to_string(arg);
  if (!found) {
    write_marker(state, Marker::Bad_Enum_Value, [&] {
      const uint64_t bits = integer_bits(integer);
      if (base::runtime::is_signed_integer(integer.type->kind)) {
        write_i64(state, static_cast<int64_t>(bits));
      } else {
        write_u64(state, bits);
      }
    });
  } else if (verb == 'w') {
    write_text(state, ".");
    write_text(state, name);
  } else {
    fmt_string(state, name, verb);
  }
}

void fmt_pointer(Format_State& state, const void* address, char32_t verb) noexcept {
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
  int base;
  switch (verb) {
    case 'p':
    case 'w':
      base = 16;
      break;
    case 'v':
      if (!state.flag_sharp) write_text(state, "0x");
      base = 16;
      break;
    case 'b':
      base = 2;
      break;
    case 'o':
      base = 8;
      break;
    case 'd':
    case 'i':
      base = 10;
      break;
    case 'z':
      base = 12;
      break;
    case 'x':
    case 'X':
      base = 16;
      break;
    default:
      fmt_bad_verb(state, verb);
      return;
  }
  _fmt_int(state, bits, base, false, 64, DIGITS_UPPER);
}

}  // namespace core::fmt
