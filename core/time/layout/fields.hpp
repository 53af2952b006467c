// The pieces the HTTP, e-mail and ISO 8601 readers and writers share: a cursor over the text,
// the C locale's names, the fields of a date read and their checks, two- and four-digit writes.
// Internal to the package.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/time/datetime/datetime.hpp"
#include "core/time/layout/layout.hpp"
#include "core/time/time.hpp"

namespace core::layout::detail {

// The pattern writer's names (Sunday first, as strftime counts), Monday first as
// datetime::Weekday counts. The months are FULL_MONTH_NAMES themselves; these grammars use their
// first three letters.
inline constexpr std::array<std::string_view, 7> WEEKDAYS_FROM_MONDAY{
    FULL_WEEKDAY_NAMES[1], FULL_WEEKDAY_NAMES[2], FULL_WEEKDAY_NAMES[3], FULL_WEEKDAY_NAMES[4],
    FULL_WEEKDAY_NAMES[5], FULL_WEEKDAY_NAMES[6], FULL_WEEKDAY_NAMES[0]};

constexpr char lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A position in the text; every read checks the length first and reads '\0' past the end.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  constexpr bool at_end() const noexcept { return at >= text.size(); }
  constexpr char peek() const noexcept { return at_end() ? '\0' : text[at]; }
  constexpr int64_t position() const noexcept { return static_cast<int64_t>(at); }

  // Takes `c` when it comes next.
  constexpr bool take(char c) noexcept {
    if (peek() != c || at_end()) return false;
    ++at;
    return true;
  }

  // The run of bytes from here that satisfy `belongs`, taken.
  template <class Predicate>
  constexpr std::string_view take_run(Predicate belongs) noexcept {
    const std::size_t start = at;
    while (!at_end() && belongs(text[at])) ++at;
    return text.substr(start, at - start);
  }
};

// The value of a run of 1 to 18 decimal digits.
constexpr int64_t digits_value(std::string_view digits) noexcept {
  int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A number and the byte it starts at, for the errors that point at it.
struct Field {
  int64_t value;
  int64_t position;
};

// The error of a read that went wrong and where, with everything else zero.
struct Failure {
  Error error;
  int64_t position;
};

// A reader's cursor and its first failure: once a read fails, the later ones do nothing, so
// that a grammar reads as a straight sequence of reads.
struct Reader {
  Cursor cursor;
  Failure failure{Error::None, 0};

  constexpr bool ok() const noexcept { return failure.error == Error::None; }

  constexpr void fail(Error error, int64_t position) noexcept {
    if (ok()) failure = {error, position};
  }

  // `error` at the cursor, or Missing_Text when the text has ended there.
  constexpr void fail_here(Error error) noexcept {
    fail(cursor.at_end() ? Error::Missing_Text : error, cursor.position());
  }

  // The bytes of `literal`, exactly.
  constexpr void literal(std::string_view literal) noexcept {
    for (const char c : literal) {
      if (!ok()) return;
      if (!cursor.take(c)) fail_here(Error::Expected_Literal);
    }
  }

  // Exactly `count` digits.
  constexpr Field digits(int count) noexcept {
    const int64_t position = cursor.position();
    int64_t value = 0;
    for (int i = 0; i < count && ok(); ++i) {
      if (!is_digit(cursor.peek())) {
        fail_here(Error::Expected_Digit);
        break;
      }
      value = value * 10 + (cursor.text[cursor.at++] - '0');
    }
    return {ok() ? value : 0, position};
  }

  // One of `names`, in its case and whole: its index plus one.
  constexpr Field name(std::span<const std::string_view> names, std::size_t length) noexcept {
    const int64_t position = cursor.position();
    if (!ok()) return {0, position};
    const std::string_view rest = cursor.text.substr(cursor.at);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string_view name = names[i].substr(0, length);
      if (rest.starts_with(name)) {
        cursor.at += name.size();
        return {static_cast<int64_t>(i) + 1, position};
      }
    }
    fail_here(Error::Unknown_Name);
    return {0, position};
  }

  // The text must end here.
  constexpr void end() noexcept {
    if (ok() && !cursor.at_end()) fail(Error::Trailing_Text, cursor.position());
  }
};

// What a reader of these grammars found: the local fields, the offset, the weekday if the text
// named one.
struct Read_Fields {
  Field year;
  Field month;
  Field day;
  Field hour;
  Field minute;
  Field second;
  int64_t nanos;             // of the second, or of the minute or the hour with ISO 8601 fractions
  int64_t utc_offset;        // seconds east of UTC
  Field weekday;             // 1 (Monday) to 7; 0 when the text named none
  bool leap_second_allowed;  // second 60 may name 23:59:60 UTC
};

// The instant the fields name, or the first fault: the day, the clock, the weekday, the range.
struct Resolved {
  time::Time time;
  Failure failure;
};

// Checks the fields in the order they are written and makes their instant.
Resolved resolve(const Read_Fields& fields) noexcept;

// "Thu, 17 Dec 2026 23:18:49" at `out`, the 25 bytes that HTTP and e-mail dates begin with.
inline constexpr std::size_t DAY_DATE_CLOCK_LENGTH = 25;
void write_day_date_clock(char* out, const Local_Fields& local) noexcept;

// Two and four decimal digits at `out`: `value` lies in 0..99 and 0..9999.
void write_two(char* out, int64_t value) noexcept;
void write_four(char* out, int64_t value) noexcept;

// "hh:mm:ss" at `out`, eight bytes.
void write_clock(char* out, const Local_Fields& local) noexcept;

// Whether a text of `length` bytes fits in `out`; the writers write nothing when it does not.
constexpr bool fits(std::span<char> out, std::size_t length) noexcept {
  return out.size() >= length;
}

}  // namespace core::layout::detail
