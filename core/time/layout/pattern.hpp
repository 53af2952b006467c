// core::layout — the pieces of a strftime-style pattern that both its run-time writer and its
// compiled form use: the directive's parser, the local fields of an instant, the sinks and the
// field writers; and a compiled pattern's steps, which the compiled reader walks too. Included by
// layout.hpp after the results it uses; the declarations users call are there.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "core/time/datetime/datetime.hpp"
#include "core/time/time.hpp"

namespace core::layout {

namespace detail {

// ---------------------------------------------------------------------------------------------
// Directives
// ---------------------------------------------------------------------------------------------

// One "%" [flags] [width] [E|O] [:|::] conversion. A structural type, so that compiled patterns
// carry their directives as template arguments.
struct Directive {
  char conversion = 0;
  char pad = 0;            // the last of '_', '-', '0', or 0
  bool upper = false;      // '^'
  bool swap_case = false;  // '#'
  char modifier = 0;       // 'E', 'O' or 0
  int8_t colons = 0;       // "%:z" 1, "%::z" 2
  int32_t width = -1;      // -1 without one
};

struct Parsed_Directive {
  Directive directive;
  std::size_t end;  // the byte after the conversion
  Error error;
  bool plain;  // a conversion right after "%", the common directive: its settings all defaults
};

// What the parser and the writers know of each conversion letter: whether it is one, whether
// "E" or "O" may precede it (in the C locale they change nothing), and the longest piece it
// writes for the years of Time ("%:z" and "%::z" count as "%z"; a zone's name is apart).
struct Conversion_Traits {
  bool known;
  bool takes_e;
  bool takes_o;
  uint8_t longest;
};

constexpr std::array<Conversion_Traits, 256> conversion_traits() noexcept {
  constexpr std::string_view LETTERS = "aAbBcCdDeFgGhHIjklmMnNpPrRsStTuUVwWxXyYzZ%";
  constexpr std::array<uint8_t, LETTERS.size()> LONGEST{
      3, 9, 3, 9,  24, 2,  2, 8, 2, 10, 2, 4, 3, 2, 2, 3, 2, 2, 2, 2, 1,
      9, 2, 2, 11, 5,  20, 2, 1, 8, 1,  2, 2, 1, 2, 8, 8, 2, 4, 9, 0, 1};
  constexpr std::string_view E_MODIFIES = "cCnpPrRstTuxXyYzZ%";
  constexpr std::string_view O_MODIFIES = "bBCdegGhHIjklmMnpPrRsStTuUVwWyzZ%";
  std::array<Conversion_Traits, 256> traits{};
  for (std::size_t i = 0; i < LETTERS.size(); ++i) {
    const char letter = LETTERS[i];
    traits[static_cast<unsigned char>(letter)] = {
        true, E_MODIFIES.find(letter) != std::string_view::npos,
        O_MODIFIES.find(letter) != std::string_view::npos, LONGEST[i]};
  }
  return traits;
}

inline constexpr std::array<Conversion_Traits, 256> CONVERSION_TRAITS = conversion_traits();

constexpr const Conversion_Traits& traits_of(char conversion) noexcept {
  return CONVERSION_TRAITS[static_cast<unsigned char>(conversion)];
}

constexpr Error conversion_error(Directive d) noexcept;

// The directive whose "%" is at `at`.
[[gnu::always_inline]] constexpr Parsed_Directive parse_directive(std::string_view pattern,
                                                                  std::size_t at) noexcept {
  Directive d;
  std::size_t i = at + 1;
  // The common directive, a conversion right after "%": no flag, width or modifier is one.
  if (i < pattern.size() && traits_of(pattern[i]).known) {
    d.conversion = pattern[i];
    return {d, i + 1, Error::None, true};
  }
  for (; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '_' || c == '-' || c == '0') {
      d.pad = c;
    } else if (c == '^') {
      d.upper = true;
    } else if (c == '#') {
      d.swap_case = true;
    } else {
      break;
    }
  }
  if (i < pattern.size() && pattern[i] >= '1' && pattern[i] <= '9') {
    int64_t width = 0;
    for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i) {
      width = width * 10 + (pattern[i] - '0');
      if (width > INT_MAX) width = INT_MAX;  // as the C library caps it
    }
    d.width = static_cast<int32_t>(width);
  }
  if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) d.modifier = pattern[i++];
  for (; i < pattern.size() && pattern[i] == ':' && d.colons < 2; ++i) ++d.colons;
  if (i == pattern.size()) return {d, i, Error::Incomplete_Directive, false};
  d.conversion = pattern[i];
  return {d, i + 1, conversion_error(d), false};
}

constexpr Error conversion_error(Directive d) noexcept {
  const Conversion_Traits& traits = traits_of(d.conversion);
  if (!traits.known) return Error::Unknown_Conversion;
  if (d.colons != 0 && (d.conversion != 'z' || d.modifier != 0)) {
    return d.modifier != 0 ? Error::Invalid_Modifier : Error::Unknown_Conversion;
  }
  // "%1N".."%9N" take that many digits; there are no more.
  if (d.conversion == 'N' && d.width > 9) return Error::Unknown_Conversion;
  if ((d.modifier == 'E' && !traits.takes_e) || (d.modifier == 'O' && !traits.takes_o)) {
    return Error::Invalid_Modifier;
  }
  return Error::None;
}

// The first refused directive of a pattern, or Error::None; `position` is its "%".
struct Pattern_Check {
  Error error;
  std::size_t position;
};

// Walks the pattern as the writers and the reader do: each literal byte's position to
// `on_literal`, each directive to `on_directive`, up to the first refused directive. A byte at
// a time, since most literal runs are a separator or two.
template <class On_Literal, class On_Directive>
[[gnu::always_inline]] constexpr Pattern_Check walk_pattern(std::string_view pattern,
                                                            On_Literal on_literal,
                                                            On_Directive on_directive) noexcept {
  std::size_t at = 0;
  while (at < pattern.size()) {
    if (pattern[at] != '%') {
      on_literal(at++);
      continue;
    }
    const Parsed_Directive parsed = parse_directive(pattern, at);
    if (parsed.error != Error::None) return {parsed.error, at};
    on_directive(parsed);
    at = parsed.end;
  }
  return {Error::None, 0};
}

// The text a composite conversion stands for.
constexpr std::string_view expansion(char conversion) noexcept {
  switch (conversion) {
    case 'c':
      return "%a %b %e %H:%M:%S %Y";
    case 'D':
    case 'x':
      return "%m/%d/%y";
    case 'F':
      return "%Y-%m-%d";
    case 'r':
      return "%I:%M:%S %p";
    case 'R':
      return "%H:%M";
    case 'T':
    case 'X':
      return "%H:%M:%S";
    default:
      return {};
  }
}

// ---------------------------------------------------------------------------------------------
// The local fields of an instant
// ---------------------------------------------------------------------------------------------

// The clock and calendar reading of an instant, worked out once per text; the day of the week and
// of the year only when a directive asks for them.
struct Local_Fields {
  int64_t year;
  int32_t month;   // 1..12
  int32_t day;     // 1..31
  int32_t hour;    // 0..23
  int32_t minute;  // 0..59
  int32_t second;  // 0..59
  uint32_t nanos;
  int32_t utc_offset;    // seconds east of UTC
  int64_t unix_seconds;  // the instant's whole seconds, floored
  datetime::Ordinal ordinal;
  std::string_view zone;

  // 0..6 from Sunday.
  constexpr int32_t weekday() const noexcept {
    return static_cast<int32_t>(datetime::unsafe_ordinal_to_weekday(ordinal)) % 7;
  }
  // 0..365.
  constexpr int32_t day_of_year() const noexcept {
    return static_cast<int32_t>(ordinal - datetime::unsafe_date_to_ordinal({year, 1, 1}));
  }
};

inline constexpr int32_t MAX_OFFSET_SECONDS = 86399;
inline constexpr int64_t NANOS_PER_SECOND = 1000000000;
inline constexpr int64_t SECONDS_PER_DAY = 86400;

// The reading of `t` at `utc_offset` seconds (within ±MAX_OFFSET_SECONDS) east of UTC, in the
// unsigned arithmetic of the instants' own writer.
constexpr Local_Fields local_fields(time::Time t, int32_t utc_offset,
                                    std::string_view zone) noexcept {
  const time::detail::Local_Reading local = time::detail::local_reading(t, utc_offset);
  const datetime::Ordinal ordinal = static_cast<int64_t>(local.seconds / SECONDS_PER_DAY) -
                                    time::detail::EPOCH_DAYS_FROM_SHIFT_YEAR +
                                    time::UNIX_EPOCH_ORDINAL;
  const datetime::Date date = datetime::unsafe_ordinal_to_date(ordinal);
  const auto [hour, minute, second] =
      time::detail::clock_of_day(static_cast<int64_t>(local.seconds % SECONDS_PER_DAY));
  return {date.year,
          date.month,
          date.day,
          static_cast<int32_t>(hour),
          static_cast<int32_t>(minute),
          static_cast<int32_t>(second),
          local.nanos,
          utc_offset,
          static_cast<int64_t>(local.seconds) - utc_offset - time::detail::SECONDS_FROM_SHIFT_YEAR,
          ordinal,
          zone};
}

// ---------------------------------------------------------------------------------------------
// Sinks
// ---------------------------------------------------------------------------------------------
//
// A field writer asks a sink for room for a piece (at most MAX_PIECE bytes), writes it there and
// advances; fills (a width's padding, unbounded) go through `fill`.

inline constexpr std::size_t MAX_PIECE = 32;  // "Tue Mar  5 07:08:09 2024" is the longest

// A buffer known to hold the whole text.
struct Direct_Sink {
  char* at;
  char* begin;

  char* room(std::size_t) const noexcept { return at; }
  void advance(std::size_t n) noexcept { at += n; }
  void fill(char c, std::size_t n) noexcept {
    std::memset(at, c, n);
    at += n;
  }
  int64_t length() const noexcept { return at - begin; }
};

// A buffer that may be too short: what fits is written, all of it is counted. A piece that
// does not fit is written to `spill`, and its first bytes copied to the buffer's end. The spill
// lies outside the sink, so that the sink itself stays in registers.
struct Bounded_Sink {
  char* begin;
  char* at;
  char* end;
  char* spill;          // MAX_PIECE bytes
  uint64_t beyond = 0;  // bytes counted past the end

  Bounded_Sink(std::span<char> out, std::array<char, MAX_PIECE>& spill_room) noexcept
      : begin(out.data()), at(out.data()), end(out.data() + out.size()), spill(spill_room.data()) {}

  char* room(std::size_t n) noexcept {
    return n <= static_cast<std::size_t>(end - at) ? at : spill;
  }
  // After room(n), with the same n.
  void advance(std::size_t n) noexcept {
    if (n <= static_cast<std::size_t>(end - at)) {
      at += n;
    } else {
      const auto fits = static_cast<std::size_t>(end - at);
      if (fits != 0) std::memcpy(at, spill, fits);  // a null buffer takes nothing
      at = end;
      beyond += n - fits;
    }
  }
  void fill(char c, uint64_t n) noexcept {
    const auto fits = std::min<uint64_t>(n, static_cast<uint64_t>(end - at));
    if (fits != 0) std::memset(at, c, static_cast<std::size_t>(fits));
    at += fits;
    beyond += n - fits;
  }
  int64_t length() const noexcept { return (at - begin) + static_cast<int64_t>(beyond); }

  // Has `write` write a piece of at most `longest` bytes: straight into the buffer when it has
  // the room, as it mostly has, with no check per byte; else through this sink's checks.
  template <class Write>
  [[gnu::always_inline]] void write_within(std::size_t longest, Write write) noexcept {
    if (longest <= static_cast<std::size_t>(end - at)) {
      Direct_Sink direct{at, at};
      write(direct);
      at = direct.at;
    } else {
      // On a copy, which alone has its address taken, so that this sink may stay in registers.
      Bounded_Sink checked = *this;
      write(checked);
      *this = checked;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Field writers
// ---------------------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 7> FULL_WEEKDAY_NAMES{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
inline constexpr std::array<std::string_view, 12> FULL_MONTH_NAMES{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

enum class Letter_Case : uint8_t { Keep, Upper, Lower };

inline char with_case(char c, Letter_Case letter_case) noexcept {
  if (letter_case == Letter_Case::Upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (letter_case == Letter_Case::Lower && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  return c;
}

// The width's padding before a piece of `length` bytes: zeros under "0", spaces otherwise.
template <class Sink>
void pad_to_width(Sink& sink, Directive d, std::size_t length) noexcept {
  if (d.width > 0 && static_cast<std::size_t>(d.width) > length) {
    sink.fill(d.pad == '0' ? '0' : ' ', static_cast<std::size_t>(d.width) - length);
  }
}

// Bytes of the pattern, copied as they are, a piece at a time.
template <class Sink>
[[gnu::always_inline]] inline void write_literal(Sink& sink, std::string_view text) noexcept {
  // Most runs are a separator or two: copied byte by byte, without a call.
  if (text.size() <= 4) {
    char* at = sink.room(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) at[i] = text[i];
    sink.advance(text.size());
    return;
  }
  for (std::size_t at = 0; at < text.size(); at += MAX_PIECE) {
    const std::size_t length = std::min(MAX_PIECE, text.size() - at);
    std::memcpy(sink.room(length), text.data() + at, length);
    sink.advance(length);
  }
}

// A name, a zone or a composite's text, padded to the width as a whole.
template <class Sink>
void write_text(Sink& sink, Directive d, std::string_view text, Letter_Case letter_case) noexcept {
  pad_to_width(sink, d, text.size());
  if (letter_case == Letter_Case::Keep) return write_literal(sink, text);
  // Only a zone's name can be longer than a piece.
  for (std::size_t at = 0; at < text.size(); at += MAX_PIECE) {
    const std::size_t length = std::min(MAX_PIECE, text.size() - at);
    char* piece = sink.room(length);
    for (std::size_t i = 0; i < length; ++i) piece[i] = with_case(text[at + i], letter_case);
    sink.advance(length);
  }
}

// A number as the C library writes it: at least `natural` digits, or the width, padded with
// zeros after the sign; with spaces before it under "_" (which `space_padded` conversions take
// unless "0" or "-" is given); under "-" unpadded, the width then filled with spaces.
template <class Sink>
[[gnu::always_inline]] inline void write_number(Sink& sink, Directive d, int64_t value,
                                                int32_t natural, bool space_padded) noexcept {
  const char pad = space_padded && d.pad != '0' && d.pad != '-' ? '_' : d.pad;
  std::array<char, 20> digits{};
  std::size_t first = digits.size();
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[--first] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const std::size_t length = digits.size() - first + negative;
  const std::size_t wanted = static_cast<std::size_t>(d.width > natural ? d.width : natural);
  if (pad == '-') {
    pad_to_width(sink, d, length);
  } else if (pad == '_' && wanted > length) {
    sink.fill(' ', wanted - length);
  }
  if (negative) {
    *sink.room(1) = '-';
    sink.advance(1);
  }
  if (pad != '-' && pad != '_' && wanted > length) sink.fill('0', wanted - length);
  char* at = sink.room(digits.size() - first);
  std::memcpy(at, digits.data() + first, digits.size() - first);
  sink.advance(digits.size() - first);
}

// A field below 100 at its natural width of two digits, without a look at its value.
template <class Sink>
[[gnu::always_inline]] inline void write_two_digits(Sink& sink, Directive d,
                                                    int32_t value) noexcept {
  if (d.width < 0 && d.pad != '_' && d.pad != '-') {
    time::detail::put_two_digits(sink.room(2), static_cast<uint32_t>(value));
    sink.advance(2);
    return;
  }
  write_number(sink, d, value, 2, false);
}

// A year; those of four digits at their natural width as two pairs of digits.
template <class Sink>
[[gnu::always_inline]] inline void write_year(Sink& sink, Directive d, int64_t year) noexcept {
  if (d.width < 0 && d.pad != '_' && d.pad != '-' && year >= 0 && year <= 9999) {
    const auto digits = static_cast<uint32_t>(year);
    char* at = sink.room(4);
    time::detail::put_two_digits(at, digits / 100);
    time::detail::put_two_digits(at + 2, digits % 100);
    sink.advance(4);
    return;
  }
  write_number(sink, d, year, 4, false);
}

// The ISO 8601 week date of the local date.
inline datetime::Iso_Week_Date iso_week(const Local_Fields& f) noexcept {
  return datetime::date_to_iso_week(
             {f.year, static_cast<int8_t>(f.month), static_cast<int8_t>(f.day)})
      .week;
}

// The sign, hours, minutes and seconds of an offset, divided within its known range.
struct Offset_Parts {
  char sign;
  uint32_t hours, minutes, seconds;
};

constexpr Offset_Parts offset_parts(int32_t utc_offset) noexcept {
  const auto seconds = static_cast<uint32_t>(utc_offset < 0 ? -utc_offset : utc_offset);
  return {utc_offset < 0 ? '-' : '+', seconds / 3600, seconds / 60 % 60, seconds % 60};
}

// "+hh:mm" or "+hh:mm:ss": the offset truncated toward zero to whole minutes, or whole.
template <class Sink>
[[gnu::always_inline]] inline void write_colon_offset(Sink& sink, Directive d,
                                                      int32_t utc_offset) noexcept {
  const Offset_Parts parts = offset_parts(utc_offset);
  const std::size_t length = d.colons == 1 ? 6 : 9;
  // Unpadded, the text goes where it belongs; padded, it goes through write_text.
  std::array<char, 9> padded{};
  char* text = d.width < 0 ? sink.room(length) : padded.data();
  text[0] = parts.sign;
  time::detail::put_two_digits(text + 1, parts.hours);
  text[3] = ':';
  time::detail::put_two_digits(text + 4, parts.minutes);
  if (d.colons == 2) {
    text[6] = ':';
    time::detail::put_two_digits(text + 7, parts.seconds);
  }
  if (d.width < 0) {
    sink.advance(length);
  } else {
    write_text(sink, d, {text, length}, Letter_Case::Keep);
  }
}

// "+hhmm" as the C library writes it, though a width counts the sign once where the C library
// pads the sign and the number each to the width ("%10z": "+000000100", not 19 bytes).
template <class Sink>
[[gnu::always_inline]] inline void write_offset(Sink& sink, Directive d,
                                                int32_t utc_offset) noexcept {
  const Offset_Parts parts = offset_parts(utc_offset);
  if (d.width < 0 && d.pad != '_' && d.pad != '-') {
    char* at = sink.room(5);
    at[0] = parts.sign;
    time::detail::put_two_digits(at + 1, parts.hours);
    time::detail::put_two_digits(at + 3, parts.minutes);
    sink.advance(5);
    return;
  }
  *sink.room(1) = parts.sign;
  sink.advance(1);
  Directive digits = d;
  if (digits.width > 0) --digits.width;
  write_number(sink, digits, parts.hours * 100 + parts.minutes, 4, false);
}

// The first `count` (1 to 9) digits of the nanoseconds.
template <class Sink>
[[gnu::always_inline]] inline void write_fraction(Sink& sink, uint32_t nanos,
                                                  int32_t count) noexcept {
  const auto length = static_cast<std::size_t>(count);
  time::detail::put_fraction(sink.room(length), time::detail::fraction_digits(nanos), length);
  sink.advance(length);
}

template <class Sink>
void write_composite(Sink& sink, Directive d, const Local_Fields& f) noexcept;

// One directive of an accepted pattern. Always inlined, so that a compiled pattern's constant
// directive selects its case while compiling.
template <class Sink>
[[gnu::always_inline]] inline void write_field(Sink& sink, Directive d,
                                               const Local_Fields& f) noexcept {
  // Names go upper case under "^" or "#"; "%p", "%P" and "%Z" lower case under "#".
  const auto name_case = [&] {
    return d.upper || d.swap_case ? Letter_Case::Upper : Letter_Case::Keep;
  };
  const auto swapped = [&] {
    return d.swap_case ? Letter_Case::Lower : d.upper ? Letter_Case::Upper : Letter_Case::Keep;
  };
  const auto hour_12 = [&] { return f.hour % 12 == 0 ? 12 : f.hour % 12; };
  switch (d.conversion) {
    case 'a':
      return write_text(sink, d,
                        FULL_WEEKDAY_NAMES[static_cast<std::size_t>(f.weekday())].substr(0, 3),
                        name_case());
    case 'A':
      return write_text(sink, d, FULL_WEEKDAY_NAMES[static_cast<std::size_t>(f.weekday())],
                        name_case());
    case 'b':
    case 'h':
      return write_text(sink, d,
                        FULL_MONTH_NAMES[static_cast<std::size_t>(f.month - 1)].substr(0, 3),
                        name_case());
    case 'B':
      return write_text(sink, d, FULL_MONTH_NAMES[static_cast<std::size_t>(f.month - 1)],
                        name_case());
    case 'C':
      return write_two_digits(sink, d, static_cast<int32_t>(f.year / 100));
    case 'd':
      return write_two_digits(sink, d, f.day);
    case 'e':
      return write_number(sink, d, f.day, 2, true);
    case 'g':
      return write_two_digits(sink, d, static_cast<int32_t>(iso_week(f).year % 100));
    case 'G':
      return write_year(sink, d, iso_week(f).year);
    case 'H':
      return write_two_digits(sink, d, f.hour);
    case 'I':
      return write_two_digits(sink, d, hour_12());
    case 'j':
      return write_number(sink, d, f.day_of_year() + 1, 3, false);
    case 'k':
      return write_number(sink, d, f.hour, 2, true);
    case 'l':
      return write_number(sink, d, hour_12(), 2, true);
    case 'm':
      return write_two_digits(sink, d, f.month);
    case 'M':
      return write_two_digits(sink, d, f.minute);
    case 'n':
      return write_text(sink, d, "\n", Letter_Case::Keep);
    case 'N':
      return write_fraction(sink, f.nanos, d.width < 0 ? 9 : d.width);
    case 'p':
      return write_text(sink, d, f.hour < 12 ? "AM" : "PM", swapped());
    case 'P':  // the C library ignores "^" here; it upper-cases, as everywhere else
      return write_text(sink, d, f.hour < 12 ? "am" : "pm",
                        d.upper && !d.swap_case ? Letter_Case::Upper : Letter_Case::Keep);
    case 's':  // a sign, then zeros under "0"; the C library puts them before the sign
      return write_number(sink, d, f.unix_seconds, 1, true);
    case 'S':
      return write_two_digits(sink, d, f.second);
    case 't':
      return write_text(sink, d, "\t", Letter_Case::Keep);
    case 'u':
      return write_number(sink, d, f.weekday() == 0 ? 7 : f.weekday(), 1, false);
    case 'U':
      return write_two_digits(sink, d, (f.day_of_year() + 7 - f.weekday()) / 7);
    case 'V':
      return write_two_digits(sink, d, iso_week(f).week);
    case 'w':
      return write_number(sink, d, f.weekday(), 1, false);
    case 'W':
      return write_two_digits(sink, d, (f.day_of_year() + 7 - (f.weekday() + 6) % 7) / 7);
    case 'y':
      return write_two_digits(sink, d, static_cast<int32_t>(f.year % 100));
    case 'Y':
      return write_year(sink, d, f.year);
    case 'z':
      if (d.colons != 0) return write_colon_offset(sink, d, f.utc_offset);
      return write_offset(sink, d, f.utc_offset);
    case 'Z':
      return write_text(sink, d, f.zone, swapped());
    case '%':
      return write_text(sink, d, "%", Letter_Case::Keep);
    default:  // the composites
      return write_composite(sink, d, f);
  }
}

// A composite conversion: its expansion written with plain directives, then padded and cased
// as a whole.
template <class Sink>
void write_composite(Sink& sink, Directive d, const Local_Fields& f) noexcept {
  std::array<char, MAX_PIECE> text{};
  Direct_Sink local{text.data(), text.data()};
  const std::string_view pieces = expansion(d.conversion);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] == '%') {
      write_field(local, Directive{.conversion = pieces[++i]}, f);
    } else {
      *local.at++ = pieces[i];
    }
  }
  write_text(sink, d, {text.data(), static_cast<std::size_t>(local.length())},
             d.upper ? Letter_Case::Upper : Letter_Case::Keep);
}

// Hands `use` the parsed directive; a plain one as a directive whose settings are known to be
// defaults, so that the checks of them in what `use` inlines fold away.
template <class Use>
[[gnu::always_inline]] inline void with_directive(const Parsed_Directive& parsed,
                                                  Use use) noexcept {
  if (parsed.plain) {
    use(Directive{.conversion = parsed.directive.conversion});
  } else {
    use(parsed.directive);
  }
}

// The most a directive writes, a zone's name apart: its longest piece, or its width.
constexpr std::size_t longest_written(Directive d) noexcept {
  const std::size_t piece = traits_of(d.conversion).longest;
  const auto width = static_cast<std::size_t>(d.width < 0 ? 0 : d.width);
  return width > piece ? width : piece;
}

// ---------------------------------------------------------------------------------------------
// Compiled patterns
// ---------------------------------------------------------------------------------------------

// A pattern given as a template argument: write_pattern<"%F %T">(…), read_pattern<"%F %T">(…).
template <std::size_t N>
struct Pattern_Text {
  std::array<char, N> text{};
  consteval Pattern_Text(const char (&literal)[N]) noexcept {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
  constexpr std::string_view view() const noexcept { return {text.data(), N - 1}; }
};

// One step of a compiled pattern: a run of literal bytes, or a directive.
struct Step {
  bool literal;
  uint32_t begin;   // of the literal run in the pattern
  uint32_t length;  // of the literal run
  Parsed_Directive directive;
};

// The steps of a pattern, each handed to `on_step`: its literal bytes gathered into runs.
template <class On_Step>
constexpr Pattern_Check pattern_steps(std::string_view pattern, On_Step on_step) noexcept {
  Step run{true, 0, 0, {}};
  const auto end_run = [&] {
    if (run.length != 0) on_step(run);
    run.length = 0;
  };
  const Pattern_Check check = walk_pattern(
      pattern,
      [&](std::size_t at) {
        if (run.length == 0) run.begin = static_cast<uint32_t>(at);
        ++run.length;
      },
      [&](const Parsed_Directive& directive) {
        end_run();
        on_step(Step{false, 0, 0, directive});
      });
  end_run();
  return check;
}

template <Pattern_Text P>
struct Compiled {
  static constexpr Pattern_Check check = pattern_steps(P.view(), [](Step) {});
  static constexpr std::size_t count = [] {
    std::size_t steps = 0;
    (void)pattern_steps(P.view(), [&](Step) { ++steps; });
    return steps;
  }();
  static constexpr std::array<Step, count> steps = [] {
    std::array<Step, count> all{};
    std::size_t i = 0;
    (void)pattern_steps(P.view(), [&](Step step) { all[i++] = step; });
    return all;
  }();
  // The most the pattern writes, its zones' names apart.
  static constexpr std::size_t longest = [] {
    std::size_t total = 0;
    for (const Step& step : steps)
      total += step.literal ? step.length : longest_written(step.directive.directive);
    return total;
  }();
  static constexpr std::size_t zones = [] {
    std::size_t total = 0;
    for (const Step& step : steps) {
      total += !step.literal && step.directive.directive.conversion == 'Z';
    }
    return total;
  }();
};

// The refused directive's text, which the compiler's message shows as the characters that
// follow the error among Refused_Pattern's arguments.
struct Directive_Text {
  std::array<char, 16> text{};
  std::size_t length = 0;
};

template <Pattern_Text P>
constexpr Directive_Text refused_directive() noexcept {
  constexpr Pattern_Check check = Compiled<P>::check;
  Directive_Text shown{};
  // An accepted pattern has none, and may be too short to parse one: "".
  if constexpr (check.error == Error::None) return shown;
  const std::size_t end = parse_directive(P.view(), check.position).end;
  for (std::size_t i = check.position; i < end && shown.length < shown.text.size(); ++i) {
    shown.text[shown.length++] = P.view()[i];
  }
  return shown;
}

template <Error E, char... Directive>
struct Refused_Pattern {
  static_assert(E == Error::None,
                "write_pattern<…>, read_pattern<…>: the pattern holds a directive they refuse; "
                "the error and the directive are the arguments of Refused_Pattern above");
  static constexpr bool accepted = true;
};

template <Pattern_Text P, std::size_t... I>
constexpr bool accepted_pattern(std::index_sequence<I...>) noexcept {
  [[maybe_unused]] constexpr Directive_Text refused = refused_directive<P>();
  return Refused_Pattern<Compiled<P>::check.error, refused.text[I]...>::accepted;
}

// True, or a compilation error that names the first refused directive.
template <Pattern_Text P>
inline constexpr bool ACCEPTED =
    accepted_pattern<P>(std::make_index_sequence<refused_directive<P>().length>{});

template <Pattern_Text P, std::size_t I, class Sink>
[[gnu::always_inline]] inline void write_step(Sink& sink, const Local_Fields& f) noexcept {
  static constexpr Step STEP = Compiled<P>::steps[I];
  if constexpr (STEP.literal) {
    write_literal(sink, P.view().substr(STEP.begin, STEP.length));
  } else {
    write_field(sink, STEP.directive.directive, f);
  }
}

template <Pattern_Text P, class Sink, std::size_t... I>
[[gnu::always_inline]] inline void write_steps(Sink& sink, const Local_Fields& f,
                                               std::index_sequence<I...>) noexcept {
  (write_step<P, I>(sink, f), ...);
}

}  // namespace detail
}  // namespace core::layout
