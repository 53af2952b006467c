// Spans as ISO 8601 durations, written as Temporal writes them and read by its grammar. The
// reader walks a cursor through the text with every read covered by a length check.
#include <algorithm>
#include <array>
#include <limits>

#include "core/time/civil/civil.hpp"

namespace core::civil {
namespace {

constexpr int64_t NS_PER_SECOND = 1'000'000'000;
constexpr int64_t NS_PER_MINUTE = 60 * NS_PER_SECOND;

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

struct Text {
  std::array<char, MAX_SPAN_TEXT> bytes;
  std::size_t length;

  void put(char byte) { bytes[length++] = byte; }

  void put_digits(uint64_t value) {
    char digits[20];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count != 0) put(digits[--count]);
  }

  void put_field(uint64_t value, char designator) {
    if (value == 0) return;
    put_digits(value);
    put(designator);
  }

  // Nine digits of nanoseconds, without the trailing zeros; `nanos` is not zero.
  void put_fraction(uint64_t nanos) {
    int count = 9;
    while (nanos % 10 == 0) {
      nanos /= 10;
      --count;
    }
    const std::size_t start = length;
    length += static_cast<std::size_t>(count);
    for (std::size_t at = length; at != start; nanos /= 10) {
      bytes[--at] = static_cast<char>('0' + nanos % 10);
    }
  }
};

uint64_t magnitude(int64_t field) {  // never INT64_MIN in a valid span
  return static_cast<uint64_t>(field < 0 ? -field : field);
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

struct Cursor {
  std::string_view text;
  std::size_t at;
  bool too_large;  // a number beyond 2^63 - 1 was read; reported if the syntax holds

  bool done() const { return at == text.size(); }

  // The next byte, upper-cased, or 0 at the end.
  char peek() const {
    if (done()) return 0;
    const char byte = text[at];
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
  }

  bool take(char upper) {
    if (peek() != upper) return false;
    ++at;
    return true;
  }

  bool at_digit() const { return !done() && text[at] >= '0' && text[at] <= '9'; }

  // One or more digits; false when there are none.
  bool digits(int64_t& value) {
    if (!at_digit()) return false;
    value = 0;
    for (; at_digit(); ++at) {
      const int64_t digit = text[at] - '0';
      if (__builtin_mul_overflow(value, 10, &value) ||
          __builtin_add_overflow(value, digit, &value)) {
        too_large = true;
        value = 0;
      }
    }
    return true;
  }

  // An optional fraction of one to nine digits after "." or ",", in nanoseconds of the unit:
  // -1 when there is none, -2 when it is malformed.
  int64_t fraction() {
    if (done() || (text[at] != '.' && text[at] != ',')) return -1;
    ++at;
    int64_t nanos = 0;
    int count = 0;
    for (; at_digit() && count < 10; ++at, ++count) nanos = nanos * 10 + (text[at] - '0');
    if (count == 0 || count > 9) return -2;
    for (; count < 9; ++count) nanos *= 10;
    return nanos;
  }
};

// The index in `designators` of the cursor's designator, at or after `first`; -1 when none.
int designator(Cursor& cursor, std::string_view designators, std::size_t first) {
  const std::size_t found = designators.find(cursor.peek(), first);
  if (cursor.done() || found == std::string_view::npos) return -1;
  ++cursor.at;
  return static_cast<int>(found);
}

// The fraction of a time unit fills the smaller fields, each below its unit's next: the unit's
// nanoseconds times the fraction in billionths, below 3.6·10^12.
void spill_fraction(Span& span, int64_t unit_in_seconds, int64_t billionths) {
  const int64_t nanos = billionths * unit_in_seconds;
  span.minutes += nanos / NS_PER_MINUTE;
  span.seconds += nanos % NS_PER_MINUTE / NS_PER_SECOND;
  span.milliseconds = nanos % NS_PER_SECOND / 1'000'000;
  span.microseconds = nanos % 1'000'000 / 1'000;
  span.nanoseconds = nanos % 1'000;
}

constexpr Span_Result INVALID_TEXT{{}, Error::Invalid_Text};

}  // namespace

Write_Result write_span(const Span& span, std::span<char> buffer) noexcept {
  if (const Error error = validate_span(span); error != Error::None) return {0, error};
  // The seconds with the sub-second fields carried in: below 2^63 · 1.002·10^9 < 2^94.
  const unsigned __int128 nanos =
      static_cast<unsigned __int128>(magnitude(span.seconds)) * NS_PER_SECOND +
      static_cast<unsigned __int128>(magnitude(span.milliseconds)) * 1'000'000 +
      static_cast<unsigned __int128>(magnitude(span.microseconds)) * 1'000 +
      magnitude(span.nanoseconds);
  const unsigned __int128 whole_seconds = nanos / NS_PER_SECOND;
  if (whole_seconds > std::numeric_limits<int64_t>::max()) return {0, Error::Field_Out_Of_Range};

  Text text{};
  if (span_sign(span) < 0) text.put('-');
  text.put('P');
  text.put_field(magnitude(span.years), 'Y');
  text.put_field(magnitude(span.months), 'M');
  text.put_field(magnitude(span.weeks), 'W');
  text.put_field(magnitude(span.days), 'D');
  const bool above_seconds = span.years != 0 || span.months != 0 || span.weeks != 0 ||
                             span.days != 0 || span.hours != 0 || span.minutes != 0;
  const bool with_seconds = nanos != 0 || !above_seconds;
  if (span.hours != 0 || span.minutes != 0 || with_seconds) text.put('T');
  text.put_field(magnitude(span.hours), 'H');
  text.put_field(magnitude(span.minutes), 'M');
  if (with_seconds) {
    text.put_digits(static_cast<uint64_t>(whole_seconds));
    const auto fraction = static_cast<uint64_t>(nanos % NS_PER_SECOND);
    if (fraction != 0) {
      text.put('.');
      text.put_fraction(fraction);
    }
    text.put('S');
  }
  // An empty buffer may have no address: copy_n copies nothing from or to it.
  std::copy_n(text.bytes.data(), std::min(text.length, buffer.size()), buffer.data());
  return {static_cast<int64_t>(text.length), Error::None};
}

Span_Result parse_span(std::string_view text) noexcept {
  Cursor cursor{text, 0, false};
  const bool negative = cursor.peek() == '-';
  if (negative || cursor.peek() == '+') ++cursor.at;
  if (!cursor.take('P')) return INVALID_TEXT;

  Span span{};
  int64_t* const date_fields[] = {&span.years, &span.months, &span.weeks, &span.days};
  std::size_t next = 0;
  bool any = false;
  while (!cursor.done() && cursor.peek() != 'T') {
    int64_t value = 0;
    if (!cursor.digits(value)) return INVALID_TEXT;
    const int found = designator(cursor, "YMWD", next);
    if (found < 0) return INVALID_TEXT;
    *date_fields[found] = value;
    next = static_cast<std::size_t>(found) + 1;
    any = true;
  }
  if (cursor.take('T')) {
    int64_t* const time_fields[] = {&span.hours, &span.minutes, &span.seconds};
    constexpr int64_t seconds_per[] = {3600, 60, 1};
    next = 0;
    bool any_time = false;
    while (!cursor.done()) {
      int64_t value = 0;
      if (!cursor.digits(value)) return INVALID_TEXT;
      const int64_t billionths = cursor.fraction();
      if (billionths == -2) return INVALID_TEXT;
      const int found = designator(cursor, "HMS", next);
      if (found < 0) return INVALID_TEXT;
      *time_fields[found] = value;
      next = static_cast<std::size_t>(found) + 1;
      any_time = true;
      if (billionths >= 0) {
        // A fraction ends the text.
        if (!cursor.done()) return INVALID_TEXT;
        spill_fraction(span, seconds_per[found], billionths);
      }
    }
    if (!any_time) return INVALID_TEXT;
    any = true;
  }
  if (!any || !cursor.done()) return INVALID_TEXT;
  if (cursor.too_large) return {{}, Error::Field_Out_Of_Range};
  return {negative ? negated(span) : span, Error::None};
}

}  // namespace core::civil
