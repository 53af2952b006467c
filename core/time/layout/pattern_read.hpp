// core::layout — the pattern reader's pieces that both its run-time walk and its compiled form
// use: a cursor over the text that reads each directive's field, and the compiled steps that call
// those field readers directly. Included by layout.hpp after pattern.hpp; the declarations users
// call are in layout.hpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/time/layout/pattern.hpp"

namespace core::layout::detail {

constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

constexpr bool is_letter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// White space as the C library's isspace sees it in the C locale; a digit or a letter is told
// apart with one comparison.
constexpr bool is_space(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && (byte == ' ' || (byte >= '\t' && byte <= '\r'));
}

constexpr bool has_space(std::string_view run) noexcept {
  return std::any_of(run.begin(), run.end(), is_space);
}

// A field the text gave, and where; `at` is -1 while the text has not given it.
struct Pattern_Field {
  int64_t value = 0;
  int64_t at = -1;
  constexpr bool given() const noexcept { return at >= 0; }
};

struct Pattern_Fields {
  Pattern_Field year, century, year_of_century, month, day, day_of_year, hour, hour_12, pm, minute,
      second, nanos, weekday, sunday_week, monday_week, iso_year, iso_year_of_century, iso_week,
      utc_offset, epoch_seconds;
};

// The byte-for-byte length of what a composite conversion writes for a year of Time.
constexpr std::size_t composite_length(char conversion) noexcept {
  switch (conversion) {
    case 'c':
      return 24;  // "Tue Mar  5 07:08:09 2024"
    case 'F':
      return 10;
    case 'r':
      return 11;
    case 'R':
      return 5;
    default:
      return 8;  // %D %x %T %X
  }
}

// The widest number each conversion writes without a width.
constexpr int32_t natural_digits(char conversion) noexcept {
  switch (conversion) {
    case 'Y':
    case 'G':
      return 4;
    case 'j':
      return 3;
    case 'u':
    case 'w':
      return 1;
    default:
      return 2;
  }
}

// Reads a text a piece at a time, literal bytes and directives, up to its first failure; the
// fields read are resolved into an instant by resolve_pattern_fields. Every field reader is
// always inlined, so that a compiled pattern's constant directive selects its case and folds its
// settings while compiling.
class Pattern_Reader {
 public:
  explicit constexpr Pattern_Reader(std::string_view text) noexcept : text_(text) {}

  // Reads the text with the pattern up to the first failure of either; the pattern's own,
  // which comes first whatever the text, is returned, the text's kept.
  Pattern_Check read(std::string_view pattern) noexcept {
    return walk_pattern(
        pattern,
        [&](std::size_t at) __attribute__((always_inline)) {
          if (error_ == Error::None) read_literal_byte(pattern[at]);
        },
        [&](const Parsed_Directive& parsed) __attribute__((always_inline)) {
          if (error_ != Error::None) return;
          with_directive(
              parsed, [&](const Directive& d)
                          __attribute__((always_inline)) { read_directive(d); });
        });
  }

  // A pattern's byte: white space matches zero or more white space, any other byte itself.
  [[gnu::always_inline]] bool read_literal_byte(char c) noexcept {
    if (is_space(c)) {
      skip_spaces();
      return true;
    }
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return fail_here(Error::Expected_Literal);
  }

  // A run of pattern bytes without white space, compared whole while the text holds it; the
  // first byte that differs is then found as read_literal_byte finds it.
  [[gnu::always_inline]] bool read_fixed(std::string_view run) noexcept {
    if (text_.size() - at_ >= run.size() &&
        std::memcmp(text_.data() + at_, run.data(), run.size()) == 0) {
      at_ += run.size();
      return true;
    }
    for (const char c : run) {
      if (!read_literal_byte(c)) return false;
    }
    return true;
  }

  [[gnu::always_inline]] bool read_directive(const Directive& d) noexcept {
    Pattern_Fields& f = fields_;
    const int32_t natural = natural_digits(d.conversion);
    const int32_t digits = d.width > natural ? d.width : natural;
    const auto number = [&](Pattern_Field & field, int64_t low, int64_t high, Error range_error)
        __attribute__((always_inline)) {
      return read_number(field, digits, low, high, range_error);
    };
    switch (d.conversion) {
      case 'a':
      case 'A':
        return read_name(f.weekday, FULL_WEEKDAY_NAMES, d);
      case 'b':
      case 'B':
      case 'h':
        if (!read_name(f.month, FULL_MONTH_NAMES, d)) return false;
        ++f.month.value;
        return true;
      case 'C':
        return number(f.century, 0, 99, Error::Time_Out_Of_Range);
      case 'd':
      case 'e':
        return number(f.day, 1, 31, Error::Day_Out_Of_Range);
      case 'g':
        return number(f.iso_year_of_century, 0, 99, Error::Time_Out_Of_Range);
      case 'G':
        return number(f.iso_year, 0, 9999, Error::Time_Out_Of_Range);
      case 'H':
      case 'k':
        return number(f.hour, 0, 23, Error::Hour_Out_Of_Range);
      case 'I':
      case 'l':
        return number(f.hour_12, 1, 12, Error::Hour_Out_Of_Range);
      case 'j':
        return number(f.day_of_year, 1, 366, Error::Day_Of_Year_Out_Of_Range);
      case 'm':
        return number(f.month, 1, 12, Error::Month_Out_Of_Range);
      case 'M':
        return number(f.minute, 0, 59, Error::Minute_Out_Of_Range);
      case 'n':
      case 't':  // "%05t" writes four zeros before the tab
        skip_padding(d, d.width > 1 ? static_cast<std::size_t>(d.width) - 1 : 0);
        skip_spaces();
        return true;
      case 'N':
        return read_fraction(d);
      case 'p':
      case 'P':
        return read_am_pm(d);
      case 's':
        return read_epoch_seconds(d);
      case 'S':
        return number(f.second, 0, 59, Error::Second_Out_Of_Range);
      case 'u':
        if (!number(f.weekday, 1, 7, Error::Weekday_Out_Of_Range)) return false;
        f.weekday.value %= 7;
        return true;
      case 'w':
        return number(f.weekday, 0, 6, Error::Weekday_Out_Of_Range);
      case 'U':
        return number(f.sunday_week, 0, 53, Error::Week_Out_Of_Range);
      case 'W':
        return number(f.monday_week, 0, 53, Error::Week_Out_Of_Range);
      case 'V':
        return number(f.iso_week, 1, 53, Error::Week_Out_Of_Range);
      case 'y':
        return number(f.year_of_century, 0, 99, Error::Time_Out_Of_Range);
      case 'Y':
        return number(f.year, 0, 9999, Error::Time_Out_Of_Range);
      case 'z':
        return read_offset(d);
      case 'Z':
        read_zone_name(d);
        return true;
      case '%':
        skip_padding(d, d.width > 1 ? static_cast<std::size_t>(d.width) - 1 : 0);
        return read_literal_byte('%');
      default:
        return read_composite(d);
    }
  }

  bool at_end() noexcept {
    if (at_ == text_.size()) return true;
    return fail(Error::Trailing_Text, at_);
  }

  const Pattern_Fields& fields() const noexcept { return fields_; }
  Error error() const noexcept { return error_; }

  // The text's failure, zero-filled but for the error and its byte.
  Read_Result failure() const noexcept { return {{}, 0, error_, static_cast<int64_t>(error_at_)}; }

 private:
  bool fail(Error error, std::size_t at) noexcept {
    error_ = error;
    error_at_ = at;
    return false;
  }

  // A missing byte or a wrong one.
  bool fail_here(Error wrong) noexcept {
    return fail(at_ == text_.size() ? Error::Missing_Text : wrong, at_);
  }

  // The digit at `at`, or a value above 9.
  uint64_t digit_at(std::size_t at) const noexcept {
    return static_cast<uint64_t>(static_cast<unsigned char>(text_[at])) - '0';
  }

  [[gnu::always_inline]] void skip_spaces() noexcept {
    std::size_t at = at_;
    while (at < text_.size() && is_space(text_[at])) ++at;
    at_ = at;
  }

  // The padding a width puts before a text: spaces, or up to `zeros` zeros under "0".
  [[gnu::always_inline]] void skip_padding(const Directive& d, std::size_t zeros) noexcept {
    skip_spaces();
    for (; d.pad == '0' && zeros != 0 && at_ < text_.size() && text_[at_] == '0'; --zeros) ++at_;
  }

  // Up to `digits` digits after optional spaces, within [low, high] or `range_error`.
  [[gnu::always_inline]] bool read_number(Pattern_Field& field, int32_t digits, int64_t low,
                                          int64_t high, Error range_error) noexcept {
    std::size_t begin = at_;
    const auto most = static_cast<std::size_t>(digits);
    uint64_t value = 0;
    std::size_t at = begin;
    // The common case, as many digits as the field takes at most and no space before them, is
    // read without looking for where they end; a compiled pattern's count is known, and the loop
    // unrolled.
    bool whole = most <= 4 && text_.size() - begin >= most;
    if (whole) {
#pragma GCC unroll 4
      for (std::size_t i = 0; i < most; ++i) {
        const uint64_t digit = digit_at(begin + i);
        whole = whole && digit <= 9;
        value = value * 10 + digit;
      }
    }
    if (whole) {
      at += most;
    } else {
      skip_spaces();
      begin = at = at_;
      // Eighteen digits cannot overflow; a width may bring more, and a value past `high` stays
      // there.
      constexpr uint64_t SATURATED = UINT64_MAX / 10;
      const std::size_t end = begin + std::min(text_.size() - begin, most);
      value = 0;
      for (uint64_t digit = 0; at < end && (digit = digit_at(at)) <= 9; ++at) {
        value = digits <= 18 || value < SATURATED ? value * 10 + digit : SATURATED;
      }
      if (at == begin) return fail_here(Error::Expected_Digit);
    }
    at_ = at;
    if (value < static_cast<uint64_t>(low) || value > static_cast<uint64_t>(high)) {
      return fail(range_error, begin);
    }
    field = {static_cast<int64_t>(value), static_cast<int64_t>(begin)};
    return true;
  }

  // The first of `names` the text starts with, in full or its first three letters, in any case.
  template <std::size_t N>
  bool read_name(Pattern_Field& field, const std::array<std::string_view, N>& names,
                 const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    const std::size_t begin = at_;
    for (const std::size_t length : {std::size_t{0}, std::size_t{3}}) {
      for (std::size_t i = 0; i < N; ++i) {
        const std::string_view name = length == 0 ? names[i] : names[i].substr(0, length);
        if (matches_ignoring_case(name)) {
          at_ += name.size();
          field = {static_cast<int64_t>(i), static_cast<int64_t>(begin)};
          return true;
        }
      }
    }
    return fail_here(Error::Unknown_Name);
  }

  bool matches_ignoring_case(std::string_view name) const noexcept {
    if (text_.size() - at_ < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if ((text_[at_ + i] | 0x20) != (name[i] | 0x20)) return false;
    }
    return true;
  }

  // "+hhmm" (the digits as one number, as "%-z" and a width write them), "+hh:mm", "+hh:mm:ss".
  [[gnu::always_inline]] bool read_offset(const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    const std::size_t begin = at_;
    if (at_ == text_.size() || (text_[at_] != '+' && text_[at_] != '-')) {
      return fail_here(Error::Expected_Literal);
    }
    const bool west = text_[at_++] == '-';
    Pattern_Field hours, minutes, seconds;
    if (d.colons == 0) {
      Pattern_Field digits;
      if (!read_number(digits, d.width > 5 ? d.width - 1 : 4, 0, 2359,
                       Error::Offset_Out_Of_Range)) {
        if (error_ == Error::Offset_Out_Of_Range) error_at_ = begin;
        return false;
      }
      hours.value = digits.value / 100;
      minutes.value = digits.value % 100;
    } else {
      const auto two_digits = [&](Pattern_Field& field) {
        if (at_ + 2 > text_.size() || !is_digit(text_[at_]) || !is_digit(text_[at_ + 1])) {
          return fail_here(Error::Expected_Digit);
        }
        field.value = (text_[at_] - '0') * 10 + (text_[at_ + 1] - '0');
        at_ += 2;
        return true;
      };
      const auto colon = [&] {
        if (at_ < text_.size() && text_[at_] == ':') return ++at_, true;
        return fail_here(Error::Expected_Literal);
      };
      if (!two_digits(hours) || !colon() || !two_digits(minutes)) return false;
      if (d.colons == 2 && (!colon() || !two_digits(seconds))) return false;
    }
    if (hours.value > 23 || minutes.value > 59 || seconds.value > 59) {
      return fail(Error::Offset_Out_Of_Range, begin);
    }
    const int64_t offset = hours.value * 3600 + minutes.value * 60 + seconds.value;
    fields_.utc_offset = {west ? -offset : offset, static_cast<int64_t>(begin)};
    return true;
  }

  // A zone's name is not looked up: letters, or a sign and digits ("+03"), are passed over.
  void read_zone_name(const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
      return;
    }
    while (at_ < text_.size() && is_letter(text_[at_])) ++at_;
  }

  // A signed count of seconds since 1970.
  bool read_epoch_seconds(const Directive& d) noexcept {
    skip_spaces();
    const std::size_t begin = at_;
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) ++at_;
    Pattern_Field magnitude;
    // Beyond Time's range from the eleventh digit on; 19 digits still fit.
    if (!read_number(magnitude, d.width > 19 ? d.width : 19, 0, INT64_MAX / 1000000000 + 1,
                     Error::Time_Out_Of_Range)) {
      if (error_ == Error::Time_Out_Of_Range) error_at_ = begin;
      return false;
    }
    fields_.epoch_seconds = {negative ? -magnitude.value : magnitude.value,
                             static_cast<int64_t>(begin)};
    return true;
  }

  // One to nine digits, or as many as the width says: the nanoseconds' leading digits.
  bool read_fraction(const Directive& d) noexcept {
    const std::size_t begin = at_;
    const int32_t most = d.width < 0 ? 9 : d.width;
    if (at_ == text_.size() || !is_digit(text_[at_])) return fail_here(Error::Expected_Digit);
    int64_t nanos = 0;
    int32_t count = 0;
    for (; count < most && at_ < text_.size() && is_digit(text_[at_]); ++count, ++at_) {
      nanos = nanos * 10 + (text_[at_] - '0');
    }
    for (; count < 9; ++count) nanos *= 10;
    fields_.nanos = {nanos, static_cast<int64_t>(begin)};
    return true;
  }

  bool read_am_pm(const Directive& d) noexcept {
    skip_padding(d, SIZE_MAX);
    const std::size_t begin = at_;
    for (const int64_t pm : {0, 1}) {
      if (matches_ignoring_case(pm == 0 ? "AM" : "PM")) {
        at_ += 2;
        fields_.pm = {pm, static_cast<int64_t>(begin)};
        return true;
      }
    }
    return fail_here(Error::Unknown_Name);
  }

  // A composite's expansion, read by the run-time walk after the padding of its width.
  bool read_composite(const Directive& d) noexcept {
    const std::size_t length = composite_length(d.conversion);
    skip_padding(d, d.width > 0 && static_cast<std::size_t>(d.width) > length
                        ? static_cast<std::size_t>(d.width) - length
                        : 0);
    (void)read(expansion(d.conversion));
    return error_ == Error::None;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Pattern_Fields fields_;
  Error error_ = Error::None;
  std::size_t error_at_ = 0;
};

// The instant the fields name, their date resolved and checked: the reader's last step, or the
// error and the text's byte at fault. In pattern_read.cpp.
Read_Result resolve_pattern_fields(const Pattern_Fields& f) noexcept;

// One step of a compiled pattern read: a literal run compared as fixed bytes (white space in it
// a byte at a time), or the directive's field reader called directly.
template <Pattern_Text P, std::size_t I>
[[gnu::always_inline]] inline bool read_step(Pattern_Reader& reader) noexcept {
  static constexpr Step STEP = Compiled<P>::steps[I];
  if constexpr (STEP.literal) {
    constexpr std::string_view RUN = P.view().substr(STEP.begin, STEP.length);
    if constexpr (has_space(RUN)) {
      for (const char c : RUN) {
        if (!reader.read_literal_byte(c)) return false;
      }
      return true;
    } else {
      return reader.read_fixed(RUN);
    }
  } else {
    return reader.read_directive(STEP.directive.directive);
  }
}

template <Pattern_Text P, std::size_t... I>
[[gnu::always_inline]] inline bool read_steps(Pattern_Reader& reader,
                                              std::index_sequence<I...>) noexcept {
  return (read_step<P, I>(reader) && ...);
}

}  // namespace core::layout::detail
