// The renderings of values by the kind of their type.
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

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

// Reads the value behind `arg` as a T without any check, so the caller must have established from
// the type's kind that a T is stored there. The reference points into the argument and does not
// outlive it.
template <class T>
const T& load(Argument arg) {
  return *static_cast<const T*>(arg.value);
}

int integer_bit_size(const Type_Info* type) {
  return static_cast<int>(type->size * 8);
}

// The bit pattern of an integer argument, sign-extended for signed types.
uint64_t integer_bits(Argument arg) {
  // Widening through the signed type repeats the sign bit: an int8_t of -1 becomes the same 64
  // bits as an int64_t of -1. enum_value_to_string depends on this when it compares with
  // enumerators.
  switch (arg.type->kind) {
    case Type_Kind::I8:
      return static_cast<uint64_t>(load<int8_t>(arg));
    case Type_Kind::I16:
      return static_cast<uint64_t>(load<int16_t>(arg));
    case Type_Kind::I32:
      return static_cast<uint64_t>(load<int32_t>(arg));
    case Type_Kind::I64:
      return static_cast<uint64_t>(load<int64_t>(arg));
    case Type_Kind::U8:
      return load<uint8_t>(arg);
    case Type_Kind::U16:
      return load<uint16_t>(arg);
    case Type_Kind::U32:
      return load<uint32_t>(arg);
    default:
      // U64 is read here, and any other kind would be read as eight bytes too, so the kind must be
      // known to be an integer's beforehand.
      return load<uint64_t>(arg);
  }
}

// fmt_int of an integer argument whose kind is that of T, read once by the caller.
template <class T>
void fmt_integer(Call& call, const Directive& directive, Argument arg, char32_t verb) {
  // The cast extends the sign, and the signedness and bit size passed along tell fmt_int how many
  // of the 64 bits count.
  fmt_int(call, directive, static_cast<uint64_t>(load<T>(arg)), std::is_signed_v<T>,
          integer_bit_size(arg.type), verb);
}

// Named types and enumerations stand on an underlying type; this is the type below them all.
const Type_Info* core_type(const Type_Info* type) {
  while (type->kind == Type_Kind::Named || type->kind == Type_Kind::Enum) type = type->base;
  return type;
}

// The result is a view into the argument's own storage, so nothing is copied.
std::string_view text_of(Argument arg) {
  switch (arg.type->kind) {
    case Type_Kind::String:
      return load<std::string_view>(arg);
    case Type_Kind::Std_String:
      return load<std::string>(arg);
    default: {
      const char* chars = static_cast<const char*>(arg.value);
      // A character array may be full and have no terminator; the text ends at the first zero byte
      // or at the array's size, whichever comes first.
      return {chars, strnlen(chars, static_cast<size_t>(arg.type->size))};
    }
  }
}

// The pad character of numbers.
char number_fill(const Directive& directive) {
  return directive.flag_blank ? ' ' : '0';
}

// A precision of 0 turns the value 0 into `width` pad characters and nothing else; true when it
// did.
bool wrote_zero_as_padding(Call& call, const Directive& directive, uint64_t magnitude) {
  // The precision must have been given as 0; a missing one leaves the value 0 to be written as a
  // digit.
  if (magnitude != 0 || !directive.precision_given || directive.precision != 0) return false;
  write_padding(call, number_fill(directive), directive.width);
  return true;
}

// The decimal verbs: the sign ("-", or "+" with the flag) and the digits, padded.
void fmt_decimal(Call& call, const Directive& directive, uint64_t magnitude, bool negative) {
  if (wrote_zero_as_padding(call, directive, magnitude)) [[unlikely]]
    return;
  // One place more than the digits need, because write_decimal works backwards from `end` and the
  // sign is then put in front of the first digit.
  std::array<char, 1 + strconv::DECIMAL_MAX> buffer;
  char* const end = buffer.data() + buffer.size();
  char* first = strconv::write_decimal(end, magnitude);
  if (negative) {
    *--first = '-';
  } else if (directive.flag_plus) {
    *--first = '+';
  }
  const std::string_view text{first, end};
  pad_text(call, directive, text, std::ssize(text), number_fill(directive));
}

// The bytes of `text`, each as a hexadecimal number with the directive's width; the blank flag
// puts one blank between them instead of blank-filling.
void fmt_string_hex(Call& call, const Directive& directive, std::string_view text,
                    std::string_view digits) {
  // In number_fill the blank flag would pad each byte with blanks. Here it asks for separators, so
  // the copy handed to _fmt_int has it cleared: "AB" gives "41 42" with the flag and "4142"
  // without.
  Directive each = directive;
  each.flag_blank = false;
  for (size_t k = 0; k < text.size(); ++k) {
    if (k > 0 && directive.flag_blank) write_text(call, " ");
    // The cast to unsigned char keeps bytes from 0x80 up from turning into negative numbers where
    // char is signed.
    _fmt_int(call, each, static_cast<unsigned char>(text[k]), 16, false, 8, digits);
  }
}

// "U+" and the code point in upper-case hexadecimal. Out of line, like the other rare renderings
// that fmt_value and fmt_int reach, so that they save no registers for the common integer.
[[gnu::noinline]] void fmt_unicode_point(Call& call, const Directive& directive, uint64_t value,
                                         char32_t verb) {
  // The range is checked before "U+" goes out, so -1 leaves the bad-verb report alone in the
  // output.
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(value));
  if (low < 0 || low > static_cast<int32_t>(utf8::MAX_RUNE)) {
    fmt_bad_verb(call, directive, verb);
    return;
  }
  write_text(call, "U+");
  _fmt_int(call, directive, value, 16, false, 64, DIGITS_UPPER);
}

// "0h" and the bits of the float in hexadecimal, all of its digits.
void fmt_float_bits(Call& call, const Directive& directive, double value, int bit_size,
                    std::string_view digits) {
  uint64_t bits;
  // A 32-bit float arrives widened to double, so it is narrowed again to get the bits of its own
  // format; those of the double would differ.
  if (bit_size == 32) {
    const auto narrow = static_cast<float>(value);
    uint32_t bits32;
    std::memcpy(&bits32, &narrow, sizeof bits32);
    bits = bits32;
  } else {
    std::memcpy(&bits, &value, sizeof bits);
  }
  std::array<char, 2 + 16> text{'0', 'h'};
  // Four bits make a digit: 8 digits for a float, 16 for a double. They are filled from the right,
  // digit k at index k + 1 behind "0h", and leading zeros stay. A float of 1.0 gives 0h3f800000.
  const int digit_count = bit_size / 4;
  for (int k = digit_count; k > 0; --k, bits >>= 4)
    text[static_cast<size_t>(k) + 1] = digits[bits & 0xF];
  _pad(call, directive, {text.data(), static_cast<size_t>(2 + digit_count)});
}

// The verb settles the notation and a default precision, append_float makes the text, and the plus
// sign is then kept or dropped before _pad. The bit verbs 'h' and 'H' and unknown verbs return
// from the switch without reaching append_float.
void fmt_float(Call& call, const Directive& directive, double value, int bit_size, char32_t verb) {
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
      fmt_float_bits(call, directive, value, bit_size, DIGITS_LOWER);
      return;
    case 'H':
      fmt_float_bits(call, directive, value, bit_size, DIGITS_UPPER);
      return;
    default:
      fmt_bad_verb(call, directive, verb);
      return;
  }
  // A precision in the directive replaces the default for every notation, 'g' included.
  const int64_t precision = directive.precision_given ? directive.precision : default_precision;
  std::array<char, FLOAT_BUFFER_SIZE> buffer;
  const std::string_view text =
      strconv::append_float(buffer, value, notation, static_cast<int>(precision), bit_size);
  if (text.empty()) {
    write_marker(call, Marker::Bad_Precision);  // more digits than the buffer holds
    return;
  }
  // The exponent letter is changed in the buffer itself, which `text` views, so the view shows the
  // change.
  if (verb == 'E' || verb == 'G')
    std::replace(buffer.data(), buffer.data() + text.size(), 'e', 'E');
  // A leading plus from append_float is dropped unless the flag asks for it; positive infinity
  // keeps its sign either way.
  const bool keep_plus = directive.flag_plus || text == "+Inf";
  _pad(call, directive, text[0] == '+' && !keep_plus ? text.substr(1) : text);
}

// Looks through a single name, so a name for another named type does not count as a record here.
bool is_composite(const Type_Info* type) {
  if (type->kind == Type_Kind::Named) type = type->base;
  return type->kind == Type_Kind::Record;
}

// A pointer to a record renders as "&" and the record, one level deep; others as addresses. Out
// of line (see fmt_unicode_point).
[[gnu::noinline]] void fmt_pointer_value(Call& call, const Directive& directive, Argument arg,
                                         char32_t verb) {
  const void* address = load<const void*>(arg);
  const Type_Info* element = arg.type->base;
  // A pointer's type may lack an element type. Verb 'p' asks for the address even when the pointer
  // leads to a record.
  if (element != nullptr && verb != 'p' && is_composite(element)) {
    if (address == nullptr) {
      write_text(call, "<nil>");
      return;
    }
    // Inside a record reached through a pointer the depth is already 1, so a further pointer falls
    // through to its address. This ends the rendering of linked or circular records, such as a
    // node that points to itself.
    if (call.pointer_depth < 1) {
      write_text(call, "&");
      ++call.pointer_depth;
      fmt_value(call, directive, {address, element}, verb);
      --call.pointer_depth;
      return;
    }
  }
  fmt_pointer(call, directive, address, verb);
}

// fmt_string of the zero-terminated `text`; null is the empty string.
void fmt_cstring(Call& call, const Directive& directive, const char* text, char32_t verb) {
  // Building a string_view from a null pointer is undefined, hence the test.
  fmt_string(call, directive, text == nullptr ? std::string_view{} : std::string_view{text}, verb);
}

// The argument an Argument holds, rendered with the same verb, unless the nesting is too deep.
// Out of line (see fmt_unicode_point).
[[gnu::noinline]] void fmt_nested(Call& call, const Directive& directive, Argument nested,
                                  char32_t verb) {
  // An Argument can hold another one, or even itself. The counter bounds that recursion and is
  // lowered again afterwards, so values side by side do not add up.
  if (call.argument_depth >= MAX_NESTED_ARGUMENTS) {
    write_marker(call, Marker::Nested_Too_Deep);
    return;
  }
  ++call.argument_depth;
  fmt_arg(call, directive, nested, verb);
  --call.argument_depth;
}

}  // namespace

void write_i64(Call& call, int64_t value) noexcept {
  std::array<char, 1 + strconv::DECIMAL_MAX> buffer;
  char* const end = buffer.data() + buffer.size();
  // The negation is done on the unsigned value, because negating INT64_MIN as a signed number
  // overflows; here it yields 9223372036854775808.
  const auto magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* first = strconv::write_decimal(end, magnitude);
  if (value < 0) *--first = '-';
  write_text(call, {first, end});
}

void write_u64(Call& call, uint64_t value) noexcept {
  std::array<char, strconv::DECIMAL_MAX> buffer;
  char* const end = buffer.data() + buffer.size();
  write_text(call, {strconv::write_decimal(end, value), end});
}

void write_rune(Call& call, char32_t r) noexcept {
  write_text(call, utf8::encode_rune(r).view());
}

// The name is a parameter and not read from `arg.type`, so that fmt_named can pass the outer name
// of a named record. Fields go back through fmt_value, giving text such as Point{x = 1, y = 2}; a
// record without fields gives Point{}.
void fmt_struct(Call& call, const Directive& directive, Argument arg, char32_t verb,
                std::string_view name) noexcept {
  if (verb != 'v' && verb != 'w') {
    fmt_bad_verb(call, directive, verb);
    return;
  }
  write_text(call, name);
  write_text(call, "{");
  // While this count is above zero, fmt_string quotes texts under 'v'. It is a count and not a
  // flag because records nest, and it must be lowered on the way out.
  ++call.record_depth;
  const std::span<const base::runtime::Record_Field> fields = arg.type->fields;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) write_text(call, ", ");
    write_text(call, fields[k].name);
    write_text(call, " = ");
    // A field's address is the record's start plus the field's offset. The directive is passed on
    // unchanged, so a width applies to the fields and not to the record as a whole.
    fmt_value(call, directive,
              {static_cast<const std::byte*>(arg.value) + fields[k].offset, fields[k].type}, verb);
  }
  --call.record_depth;
  write_text(call, "}");
}

void write_type_name(Call& call, const Type_Info* type) noexcept {
  if (type == nullptr) {
    write_text(call, "<nil>");
  } else if (type->kind == Type_Kind::Pointer && type->base != nullptr) {
    // Each level of pointer adds one "^"; a pointer without an element type is written by its own
    // name.
    write_text(call, "^");
    write_type_name(call, type->base);
  } else {
    write_text(call, type->name);
  }
}

// An index past the end reports true with the value 0 and the index unmoved. An argument that is
// absent, no integer or too large reports false and is not consumed; a usable one moves the index
// on by one. The index must not be negative, since just its upper end is checked.
Int_From_Arg int_from_arg(std::span<const Argument> args, int64_t index) noexcept {
  if (index >= std::ssize(args)) return {0, index, true};
  const Argument arg = args[static_cast<size_t>(index)];
  if (is_absent(arg)) return {0, index, false};
  // Names and enumerations are stripped first, so an enumerator can serve wherever a plain integer
  // can.
  const Type_Info* type = core_type(arg.type);
  const Argument plain{arg.value, type};
  if (type->kind == Type_Kind::Rune) return {load<char32_t>(plain), index + 1, true};
  if (!base::runtime::is_integer(type->kind)) return {0, index, false};
  const uint64_t bits = integer_bits(plain);
  // An unsigned value above INT64_MAX would turn negative in the conversion below, so it is
  // refused.
  if (!base::runtime::is_signed_integer(type->kind) && bits > INT64_MAX) return {0, index, false};
  return {static_cast<int64_t>(bits), index + 1, true};
}

// The central dispatch: the kind decides which type `load` reads, so each case must match the
// storage its kind stands for. Records, names, enumerations, pointers and nested arguments lead
// back here for their parts. There is no default, and a kind without a case would write nothing.
void fmt_value(Call& call, const Directive& directive, Argument arg, char32_t verb) noexcept {
  const Type_Info* type = arg.type;
  switch (type->kind) {
    case Type_Kind::I8:
      fmt_integer<int8_t>(call, directive, arg, verb);
      return;
    case Type_Kind::I16:
      fmt_integer<int16_t>(call, directive, arg, verb);
      return;
    case Type_Kind::I32:
      fmt_integer<int32_t>(call, directive, arg, verb);
      return;
    case Type_Kind::I64:
      fmt_integer<int64_t>(call, directive, arg, verb);
      return;
    case Type_Kind::U8:
      fmt_integer<uint8_t>(call, directive, arg, verb);
      return;
    case Type_Kind::U16:
      fmt_integer<uint16_t>(call, directive, arg, verb);
      return;
    case Type_Kind::U32:
      fmt_integer<uint32_t>(call, directive, arg, verb);
      return;
    case Type_Kind::U64:
      fmt_integer<uint64_t>(call, directive, arg, verb);
      return;
    case Type_Kind::Rune:
      fmt_rune(call, directive, load<char32_t>(arg), verb);
      return;
    case Type_Kind::F32:
      fmt_float(call, directive, load<float>(arg), 32, verb);
      return;
    case Type_Kind::F64:
      fmt_float(call, directive, load<double>(arg), 64, verb);
      return;
    case Type_Kind::Bool:
      fmt_bool(call, directive, load<bool>(arg), verb);
      return;
    case Type_Kind::String:
    case Type_Kind::Std_String:
    case Type_Kind::Char_Array:
      fmt_string(call, directive, text_of(arg), verb);
      return;
    case Type_Kind::Cstring:
      fmt_cstring(call, directive, load<const char*>(arg), verb);
      return;
    case Type_Kind::Pointer:
      fmt_pointer_value(call, directive, arg, verb);
      return;
    case Type_Kind::Type_Id:
      // A type's name is written whatever the verb or the directive.
      write_type_name(call, load<const Type_Info*>(arg));
      return;
    case Type_Kind::Any:
      fmt_nested(call, directive, load<Argument>(arg), verb);
      return;
    case Type_Kind::Enum:
      fmt_enum(call, directive, arg, verb);
      return;
    case Type_Kind::Record:
      fmt_struct(call, directive, arg, verb, type->name);
      return;
    case Type_Kind::Named:
      fmt_named(call, directive, arg, verb, type);
      return;
  }
}

void fmt_bad_verb(Call& call, const Directive& directive, char32_t verb) noexcept {
  // The earlier state is saved and put back, not simply cleared, so a report made within another
  // leaves the outer one still marked. While it is set, fmt_string does not switch to quoting
  // inside records.
  const bool was_reporting = call.reporting_bad_verb;
  call.reporting_bad_verb = true;
  write_marker(
      call, Marker::Bad_Verb,
      [&] {
        // The report shows the whole current argument, not the part that rejected the verb: under
        // 'd', a pointer to a record is reported with the pointer's type and value.
        if (is_absent(call.current_arg)) {
          write_text(call, "<nil>");
        } else {
          write_type_name(call, call.current_arg.type);
          write_text(call, "=");
          // The rejected verb would lead straight back here, so the value is rendered with 'v',
          // which the integer, float, string, pointer, enumeration and record renderings all
          // accept.
          fmt_value(call, directive, call.current_arg, 'v');
        }
      },
      verb);
  call.reporting_bad_verb = was_reporting;
}

void fmt_int(Call& call, const Directive& directive, uint64_t value, bool is_signed, int bit_size,
             char32_t verb) noexcept {
  switch (verb) {
    case 'v':
    case 'd':
    case 'i':
    case 'w': {
      // The decimal verbs need the sign apart from the digits. They take their own path, in which
      // the sharp flag has no effect.
      const strconv::Sign_Magnitude split = strconv::sign_and_magnitude(value, is_signed, bit_size);
      fmt_decimal(call, directive, split.magnitude, split.negative);
      return;
    }
    case 'b':
      _fmt_int(call, directive, value, 2, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'o':
      _fmt_int(call, directive, value, 8, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'z':
      _fmt_int(call, directive, value, 12, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'x':
      _fmt_int(call, directive, value, 16, is_signed, bit_size, DIGITS_LOWER);
      return;
    case 'X':
      _fmt_int(call, directive, value, 16, is_signed, bit_size, DIGITS_UPPER);
      return;
    case 'c':
    case 'r':
      // fmt_rune handles 'c' and 'r' itself, so although it hands other verbs back to fmt_int, the
      // two cannot call each other endlessly.
      fmt_rune(call, directive, static_cast<char32_t>(value), verb);
      return;
    case 'U':
      fmt_unicode_point(call, directive, value, verb);
      return;
    case 'm':
      _fmt_memory(call, directive, value, is_signed, bit_size, MEMORY_LOWER);
      return;
    case 'M':
      _fmt_memory(call, directive, value, is_signed, bit_size, MEMORY_UPPER);
      return;
    default:
      fmt_bad_verb(call, directive, verb);
      return;
  }
}

void _fmt_int(Call& call, const Directive& directive, uint64_t value, int base, bool is_signed,
              int bit_size, std::string_view digits) noexcept {
  // The magnitude is taken at the value's own signedness and size, so the zero test sees the
  // number that would be written.
  if (wrote_zero_as_padding(call, directive,
                            strconv::sign_and_magnitude(value, is_signed, bit_size).magnitude)) {
    return;
  }
  std::array<char, DIGIT_BUFFER_SIZE> buffer;  // written by append_bits before it is read
  const std::string_view text =
      // cppcheck-suppress legacyUninitvar
      strconv::append_bits(buffer, value, base, is_signed, bit_size, digits,
                           {.prefix = directive.flag_sharp, .plus = directive.flag_plus});
  pad_text(call, directive, text, std::ssize(text),
           number_fill(directive));  // ASCII: a byte a character
}

void _pad(Call& call, const Directive& directive, std::string_view text) noexcept {
  // The width counts characters, not bytes, so a two-byte letter takes one column. Without a width
  // the count is not needed and the pass over the text is saved.
  pad_text(call, directive, text, directive.width_given ? utf8::rune_count(text) : 0,
           number_fill(directive));
}

void _fmt_memory(Call& call, const Directive& directive, uint64_t value, bool is_signed,
                 int bit_size, std::string_view units) noexcept {
  const auto [magnitude, negative] = strconv::sign_and_magnitude(value, is_signed, bit_size);
  // Without a precision, amounts below 1024 are whole and get no decimals; larger ones have been
  // divided and get two.
  const int64_t decimals = directive.precision_given ? directive.precision
                           : magnitude < 1024        ? 0
                                                     : 2;

  uint64_t divisor = 1;
  size_t unit_offset = 0;
  size_t unit_length = 1;
  // Each division by 1024 moves one entry on in `units`, whose first unit has one character and
  // the later ones three, each after one leading character. 1536 takes one turn: divisor 1024,
  // offset 2. 3145728 takes two: divisor 1048576, offset 6. At most six turns are possible in 64
  // bits, so the divisor cannot overflow.
  for (uint64_t rest = magnitude; rest >= 1024; rest /= 1024) {
    divisor *= 1024;
    unit_offset += unit_length + 1;
    unit_length = 3;
  }
  // The sharp flag keeps the character in front of the unit; otherwise the offset steps over it.
  if (directive.flag_sharp) {
    ++unit_length;
  } else {
    ++unit_offset;
  }
  const std::string_view unit = units.substr(unit_offset, unit_length);

  // For 1536 this is 1.5, which two decimals turn into "1.50" before the unit.
  const double amount = static_cast<double>(magnitude) / static_cast<double>(divisor);
  std::array<char, DIGIT_BUFFER_SIZE> buffer;
  // append_float is offered the buffer less the unit's length, so the unit can be copied in behind
  // the number without running over the end.
  const std::string_view number =
      strconv::append_float(std::span{buffer}.first(buffer.size() - unit.size()),
                            negative ? -amount : amount, 'f', static_cast<int>(decimals));
  if (number.empty()) {
    write_marker(call, Marker::Bad_Precision);  // more decimals than the buffer holds
    return;
  }
  std::memcpy(buffer.data() + number.size(), unit.data(), unit.size());
  const std::string_view text{buffer.data(), number.size() + unit.size()};
  _pad(call, directive, directive.flag_plus ? text : text.substr(text[0] == '+' ? 1 : 0));
}

void fmt_string(Call& call, const Directive& directive, std::string_view text,
                char32_t verb) noexcept {
  // The limit counts bytes and is clamped to the text: a negative one leaves nothing, and 10
  // leaves "abc" whole.
  if (call.length_limit) {
    text = text.substr(
        0, static_cast<size_t>(std::clamp<int64_t>(*call.length_limit, 0, std::ssize(text))));
  }
  // Inside a record a bare text containing ", " or " = " could pass for further fields, so 'v'
  // becomes 'q' there. A bad-verb report shows the text plain.
  if (verb == 'v' && call.record_depth > 0 && !call.reporting_bad_verb) verb = 'q';
  switch (verb) {
    case 's':
    case 'v':
      pad_text(call, directive, text, std::ssize(text), ' ');
      return;
    case 'q':
    case 'w':
      // The directive is not passed on, so width and padding do not apply to quoted text.
      write_quoted_string(call, text, '"');
      return;
    case 'x':
      fmt_string_hex(call, directive, text, DIGITS_LOWER);
      return;
    case 'X':
      fmt_string_hex(call, directive, text, DIGITS_UPPER);
      return;
    default:
      fmt_bad_verb(call, directive, verb);
      return;
  }
}

void fmt_bool(Call& call, const Directive& directive, bool value, char32_t verb) noexcept {
  if (verb == 't' || verb == 'v' || verb == 'w') {
    // The word goes out under 's' because 'w', or 'v' inside a record, would make fmt_string put
    // it in quotes.
    fmt_string(call, directive, value ? "true" : "false", 's');
  } else {
    fmt_bad_verb(call, directive, verb);
  }
}

void fmt_rune(Call& call, const Directive& directive, char32_t r, char32_t verb) noexcept {
  switch (verb) {
    case 'c':
    case 'r':
    case 'v':
      write_rune(call, r);
      return;
    case 'q':
    case 'w':
      write_quoted_rune(call, r);
      return;
    default:
      // The other verbs treat the character as an unsigned 32-bit number; those that fmt_int does
      // not know either end in its bad-verb report.
      fmt_int(call, directive, r, false, 32, verb);
      return;
  }
}

Enum_Name enum_value_to_string(Argument arg) noexcept {
  if (is_absent(arg) || arg.type->kind != Type_Kind::Enum) return {{}, false};
  // Both sides are compared as 64-bit patterns, so an enumerator of -1 matches whatever the size
  // of the underlying integer.
  const uint64_t bits = integer_bits({arg.value, arg.type->base});
  for (const base::runtime::Enum_Value& e : arg.type->enumerators) {
    // With several enumerators of equal value, the first in the type's list gives the name.
    if (static_cast<uint64_t>(e.value) == bits) return {e.name, true};
  }
  return {{}, false};
}

void fmt_enum(Call& call, const Directive& directive, Argument arg, char32_t verb) noexcept {
  if (is_absent(arg)) {
    write_text(call, "<nil>");
    return;
  }
  if (arg.type->kind != Type_Kind::Enum) {
    fmt_bad_verb(call, directive, verb);
    return;
  }
  // The same storage seen as the underlying integer, for the numeric verbs and for values without
  // a name.
  const Argument integer{arg.value, arg.type->base};
  switch (verb) {
    case 'd':
    case 'f':
    case 'i':
      fmt_value(call, directive, integer, verb);
      return;
    case 's':
    case 'v':
    case 'q':
    case 'w':
      break;
    default:
      fmt_bad_verb(call, directive, verb);
      return;
  }
  const auto [name, found] = enum_value_to_string(arg);
  if (!found) {
    // A value that matches no enumerator is shown as its number within the marker. Its signedness
    // selects the writer, since the bits of -1 would otherwise read as 18446744073709551615.
    write_marker(call, Marker::Bad_Enum_Value, [&] {
      const uint64_t bits = integer_bits(integer);
      if (base::runtime::is_signed_integer(integer.type->kind)) {
        write_i64(call, static_cast<int64_t>(bits));
      } else {
        write_u64(call, bits);
      }
    });
  } else if (verb == 'w') {
    // For a named enumeration fmt_named has just written the type's name, so the dot joins the
    // two.
    write_text(call, ".");
    write_text(call, name);
  } else {
    fmt_string(call, directive, name, verb);
  }
}

void fmt_pointer(Call& call, const Directive& directive, const void* address,
                 char32_t verb) noexcept {
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
  int base;
  switch (verb) {
    case 'p':
    case 'w':
      base = 16;
      break;
    case 'v':
      // With the sharp flag the prefix is left to _fmt_int, which requests one for that flag, so
      // it is not written twice. Written here, it stands before any padding and does not count
      // towards the width.
      if (!directive.flag_sharp) write_text(call, "0x");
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
      fmt_bad_verb(call, directive, verb);
      return;
  }
  // An address has no sign, so it is passed as unsigned and its top bit is an ordinary digit bit.
  _fmt_int(call, directive, bits, base, false, 64, DIGITS_UPPER);
}

}  // namespace core::fmt
