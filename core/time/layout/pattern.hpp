// core::layout — the pieces of a strftime-style pattern that both its run-time writer and its
// compiled form use: the directive's parser, the local fields of an instant, the sinks and the
// field writers. Included by layout.hpp after the results it uses; the declarations users call
// are there.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
};

// The conversions "E" and "O" may precede; in the C locale they change nothing.
inline constexpr std::string_view E_MODIFIES = "cCnpPrRstTuxXyYzZ%";
inline constexpr std::string_view O_MODIFIES = "bBCdegGhHIjklmMnpPrRsStTuUVwWyzZ%";
inline constexpr std::string_view CONVERSIONS = "aAbBcCdDeFgGhHIjklmMnNpPrRsStTuUVwWxXyYzZ%";

constexpr Error conversion_error(const Directive& d) noexcept;

// The directive whose "%" is at `at`.
constexpr Parsed_Directive parse_directive(std::string_view pattern, std::size_t at) noexcept {
  Directive d;
  std::size_t i = at + 1;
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
  if (i == pattern.size()) return {d, i, Error::Incomplete_Directive};
  d.conversion = pattern[i];
  return {d, i + 1, conversion_error(d)};
}

constexpr Error conversion_error(const Directive& d) noexcept {
  if (CONVERSIONS.find(d.conversion) == std::string_view::npos) return Error::Unknown_Conversion;
  if (d.colons != 0 && (d.conversion != 'z' || d.modifier != 0)) {
    return d.modifier != 0 ? Error::Invalid_Modifier : Error::Unknown_Conversion;
  }
  // "%1N".."%9N" take that many digits; there are no more.
  if (d.conversion == 'N' && d.width > 9) return Error::Unknown_Conversion;
  const std::string_view modifies = d.modifier == 'E' ? E_MODIFIES : O_MODIFIES;
  if (d.modifier != 0 && modifies.find(d.conversion) == std::string_view::npos) {
    return Error::Invalid_Modifier;
  }
  return Error::None;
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

struct Fields {
  int64_t year;
  int32_t month;   // 1..12
  int32_t day;     // 1..31
  int32_t yday;    // 0..365
  int32_t wday;    // 0..6 from Sunday
  int32_t hour;    // 0..23
  int32_t minute;  // 0..59
  int32_t second;  // 0..59
  uint32_t nanos;
  int32_t utc_offset;    // seconds east of UTC
  int64_t unix_seconds;  // the instant's whole seconds, floored
  std::string_view zone;
};

inline constexpr int32_t MAX_OFFSET_SECONDS = 86399;
// 1600-03-01, the day the writer's local seconds count from, was a Wednesday.
inline constexpr uint32_t WEEKDAY_OF_SHIFT_DAY = 3;
inline constexpr uint32_t DAYS_FROM_MARCH_TO_JANUARY = 306;
inline constexpr uint32_t DAYS_IN_JANUARY_AND_FEBRUARY = 59;  // of a common year

// The reading of `t` at `utc_offset` seconds (within ±MAX_OFFSET_SECONDS) east of UTC.
constexpr Fields local_fields(time::Time t, int32_t utc_offset, std::string_view zone) noexcept {
  namespace td = time::detail;
  const td::Local_Reading utc = td::local_reading(t, 0);
  const uint64_t seconds = utc.seconds + static_cast<uint64_t>(int64_t{utc_offset});
  const auto days = static_cast<uint32_t>(seconds / td::SECONDS_PER_DAY);  // below 2^19
  const auto second_of_day = static_cast<int64_t>(seconds - uint64_t{days} * td::SECONDS_PER_DAY);
  const uint32_t scaled = 4 * days + 3;
  const uint32_t centuries = scaled / 146097;
  const datetime::detail::Century_Date date = datetime::detail::century_date(scaled % 146097 | 3);
  const int64_t year = td::SHIFT_YEAR + 100 * int64_t{centuries} + date.year;
  const int32_t month = date.month_day.month;
  const auto from_march = static_cast<int32_t>(date.day_of_year);
  const int32_t yday =
      month <= 2 ? from_march - int32_t{DAYS_FROM_MARCH_TO_JANUARY}
                 : from_march + int32_t{DAYS_IN_JANUARY_AND_FEBRUARY} + time::is_leap_year(year);
  const auto clock = td::clock_of_day(second_of_day);
  return {year,
          month,
          date.month_day.day,
          yday,
          static_cast<int32_t>((days + WEEKDAY_OF_SHIFT_DAY) % 7),
          static_cast<int32_t>(clock.hour),
          static_cast<int32_t>(clock.minute),
          static_cast<int32_t>(clock.second),
          utc.nanos,
          utc_offset,
          static_cast<int64_t>(utc.seconds) - td::SECONDS_FROM_SHIFT_YEAR,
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

  char* room(std::size_t) noexcept { return at; }
  void advance(std::size_t n) noexcept { at += n; }
  void fill(char c, std::size_t n) noexcept {
    std::memset(at, c, n);
    at += n;
  }
  int64_t length() const noexcept { return at - begin; }
};

// A buffer that may be too short: what fits is written, all of it is counted.
struct Bounded_Sink {
  char* data;
  uint64_t capacity;
  uint64_t written = 0;
  bool spilled = false;
  std::array<char, MAX_PIECE> spill{};

  char* room(std::size_t n) noexcept {
    spilled = written + n > capacity;
    return spilled ? spill.data() : data + written;
  }
  void advance(std::size_t n) noexcept {
    if (spilled && written < capacity)
      std::memcpy(data + written, spill.data(), capacity - written);
    written += n;
  }
  void fill(char c, uint64_t n) noexcept {
    if (written < capacity) {
      std::memset(data + written, c, static_cast<std::size_t>(std::min(n, capacity - written)));
    }
    written += n;
  }
  int64_t length() const noexcept { return static_cast<int64_t>(written); }
};

// ---------------------------------------------------------------------------------------------
// Field writers
// ---------------------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 7> WEEKDAY_NAMES{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
inline constexpr std::array<std::string_view, 12> MONTH_NAMES{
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
void pad_to_width(Sink& sink, const Directive& d, std::size_t length) noexcept {
  if (d.width > 0 && static_cast<std::size_t>(d.width) > length) {
    sink.fill(d.pad == '0' ? '0' : ' ', static_cast<std::size_t>(d.width) - length);
  }
}

// Bytes of the pattern, copied as they are, a piece at a time.
template <class Sink>
[[gnu::always_inline]] inline void write_literal(Sink& sink, std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size(); at += MAX_PIECE) {
    const std::size_t length = std::min(MAX_PIECE, text.size() - at);
    std::memcpy(sink.room(length), text.data() + at, length);
    sink.advance(length);
  }
}

// A name, a zone or a composite's text, padded to the width as a whole.
template <class Sink>
void write_text(Sink& sink, const Directive& d, std::string_view text,
                Letter_Case letter_case) noexcept {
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
[[gnu::always_inline]] inline void write_number(Sink& sink, const Directive& d, int64_t value,
                                                int32_t natural, bool space_padded) noexcept {
  const char pad = space_padded && d.pad != '0' && d.pad != '-' ? '_' : d.pad;
  if (pad != '_' && pad != '-' && d.width < 0 && natural == 2 && value >= 0 && value < 100) {
    time::detail::put_two_digits(sink.room(2), static_cast<uint32_t>(value));
    sink.advance(2);
    return;
  }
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

// The ISO 8601 week date of the local date.
inline datetime::Iso_Week_Date iso_week(const Fields& f) noexcept {
  return datetime::date_to_iso_week(
             {f.year, static_cast<int8_t>(f.month), static_cast<int8_t>(f.day)})
      .week;
}

// "+hh:mm" or "+hh:mm:ss": the offset truncated toward zero to whole minutes, or whole.
template <class Sink>
void write_colon_offset(Sink& sink, const Directive& d, int32_t utc_offset) noexcept {
  const uint32_t magnitude = static_cast<uint32_t>(utc_offset < 0 ? -utc_offset : utc_offset);
  std::array<char, 9> text{utc_offset < 0 ? '-' : '+', '0', '0', ':', '0', '0', ':', '0', '0'};
  time::detail::put_two_digits(text.data() + 1, magnitude / 3600);
  time::detail::put_two_digits(text.data() + 4, magnitude / 60 % 60);
  time::detail::put_two_digits(text.data() + 7, magnitude % 60);
  write_text(sink, d, {text.data(), d.colons == 1 ? std::size_t{6} : text.size()},
             Letter_Case::Keep);
}

// "+hhmm" as the C library writes it, though a width counts the sign once where the C library
// pads the sign and the number each to the width ("%10z": "+000000100", not 19 bytes).
template <class Sink>
void write_offset(Sink& sink, const Directive& d, int32_t utc_offset) noexcept {
  *sink.room(1) = utc_offset < 0 ? '-' : '+';
  sink.advance(1);
  const int32_t minutes = (utc_offset < 0 ? -utc_offset : utc_offset) / 60;
  Directive digits = d;
  if (digits.width > 0) --digits.width;
  write_number(sink, digits, minutes / 60 * 100 + minutes % 60, 4, false);
}

// The first `count` (1 to 9) digits of the nanoseconds.
template <class Sink>
void write_fraction(Sink& sink, uint32_t nanos, int32_t count) noexcept {
  const auto length = static_cast<std::size_t>(count);
  time::detail::put_fraction(sink.room(length), time::detail::fraction_digits(nanos), length);
  sink.advance(length);
}

template <class Sink>
void write_directive(Sink& sink, const Directive& d, const Fields& f) noexcept;

// A composite conversion: its expansion written with plain directives, then padded and cased
// as a whole.
template <class Sink>
void write_composite(Sink& sink, const Directive& d, const Fields& f) noexcept {
  std::array<char, MAX_PIECE> text{};
  Direct_Sink local{text.data(), text.data()};
  const std::string_view pieces = expansion(d.conversion);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] == '%') {
      write_directive(local, Directive{.conversion = pieces[++i]}, f);
    } else {
      *local.at++ = pieces[i];
    }
  }
  write_text(sink, d, {text.data(), static_cast<std::size_t>(local.length())},
             d.upper ? Letter_Case::Upper : Letter_Case::Keep);
}

// One directive of an accepted pattern. Always inlined, so that a compiled pattern's constant
// directive selects its case while compiling.
template <class Sink>
[[gnu::always_inline]] inline void write_directive(Sink& sink, const Directive& d,
                                                   const Fields& f) noexcept {
  // Names go upper case under "^" or "#"; "%p", "%P" and "%Z" lower case under "#".
  const Letter_Case name_case = d.upper || d.swap_case ? Letter_Case::Upper : Letter_Case::Keep;
  const Letter_Case swapped = d.swap_case ? Letter_Case::Lower
                              : d.upper   ? Letter_Case::Upper
                                          : Letter_Case::Keep;
  const int32_t hour_12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
  switch (d.conversion) {
    case 'a':
      return write_text(sink, d, WEEKDAY_NAMES[static_cast<std::size_t>(f.wday)].substr(0, 3),
                        name_case);
    case 'A':
      return write_text(sink, d, WEEKDAY_NAMES[static_cast<std::size_t>(f.wday)], name_case);
    case 'b':
    case 'h':
      return write_text(sink, d, MONTH_NAMES[static_cast<std::size_t>(f.month - 1)].substr(0, 3),
                        name_case);
    case 'B':
      return write_text(sink, d, MONTH_NAMES[static_cast<std::size_t>(f.month - 1)], name_case);
    case 'C':
      return write_number(sink, d, f.year / 100, 2, false);
    case 'd':
      return write_number(sink, d, f.day, 2, false);
    case 'e':
      return write_number(sink, d, f.day, 2, true);
    case 'g':
      return write_number(sink, d, iso_week(f).year % 100, 2, false);
    case 'G':
      return write_number(sink, d, iso_week(f).year, 4, false);
    case 'H':
      return write_number(sink, d, f.hour, 2, false);
    case 'I':
      return write_number(sink, d, hour_12, 2, false);
    case 'j':
      return write_number(sink, d, f.yday + 1, 3, false);
    case 'k':
      return write_number(sink, d, f.hour, 2, true);
    case 'l':
      return write_number(sink, d, hour_12, 2, true);
    case 'm':
      return write_number(sink, d, f.month, 2, false);
    case 'M':
      return write_number(sink, d, f.minute, 2, false);
    case 'n':
      return write_text(sink, d, "\n", Letter_Case::Keep);
    case 'N':
      return write_fraction(sink, f.nanos, d.width < 0 ? 9 : d.width);
    case 'p':
      return write_text(sink, d, f.hour < 12 ? "AM" : "PM", swapped);
    case 'P':  // the C library ignores "^" here; it upper-cases, as everywhere else
      return write_text(sink, d, f.hour < 12 ? "am" : "pm",
                        d.upper && !d.swap_case ? Letter_Case::Upper : Letter_Case::Keep);
    case 's':  // a sign, then zeros under "0"; the C library puts them before the sign
      return write_number(sink, d, f.unix_seconds, 1, true);
    case 'S':
      return write_number(sink, d, f.second, 2, false);
    case 't':
      return write_text(sink, d, "\t", Letter_Case::Keep);
    case 'u':
      return write_number(sink, d, f.wday == 0 ? 7 : f.wday, 1, false);
    case 'U':
      return write_number(sink, d, (f.yday + 7 - f.wday) / 7, 2, false);
    case 'V':
      return write_number(sink, d, iso_week(f).week, 2, false);
    case 'w':
      return write_number(sink, d, f.wday, 1, false);
    case 'W':
      return write_number(sink, d, (f.yday + 7 - (f.wday + 6) % 7) / 7, 2, false);
    case 'y':
      return write_number(sink, d, f.year % 100, 2, false);
    case 'Y':
      return write_number(sink, d, f.year, 4, false);
    case 'z':
      if (d.colons != 0) return write_colon_offset(sink, d, f.utc_offset);
      return write_offset(sink, d, f.utc_offset);
    case 'Z':
      return write_text(sink, d, f.zone, swapped);
    case '%':
      return write_text(sink, d, "%", Letter_Case::Keep);
    default:
      return write_composite(sink, d, f);
  }
}

// The most a directive writes: its widest piece, or its width, and a sign beside the width of
// "%z"; a zone's name is counted apart.
constexpr std::size_t longest_written(const Directive& d) noexcept {
  std::size_t piece = MAX_PIECE;
  if (d.conversion == 'Z') piece = 0;
  const auto width = static_cast<std::size_t>(d.width < 0 ? 0 : d.width);
  return (width > piece ? width : piece) + (d.conversion == 'z');
}

// ---------------------------------------------------------------------------------------------
// Compiled patterns
// ---------------------------------------------------------------------------------------------

// A pattern given as a template argument: write_pattern<"%F %T">(…).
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
  Directive directive;
};

// The first refused directive of a pattern, or Error::None; `position` is its "%".
struct Pattern_Check {
  Error error;
  std::size_t position;
};

// Walks the pattern as the writers do, handing each step to `on_step`.
template <class On_Step>
constexpr Pattern_Check walk_pattern(std::string_view pattern, On_Step on_step) noexcept {
  std::size_t at = 0;
  while (at < pattern.size()) {
    if (pattern[at] != '%') {
      const std::size_t end = std::min(pattern.find('%', at), pattern.size());
      on_step(Step{true, static_cast<uint32_t>(at), static_cast<uint32_t>(end - at), {}});
      at = end;
      continue;
    }
    const Parsed_Directive parsed = parse_directive(pattern, at);
    if (parsed.error != Error::None) return {parsed.error, at};
    on_step(Step{false, 0, 0, parsed.directive});
    at = parsed.end;
  }
  return {Error::None, 0};
}

template <Pattern_Text P>
struct Compiled {
  static constexpr Pattern_Check check = walk_pattern(P.view(), [](Step) {});
  static constexpr std::size_t count = [] {
    std::size_t steps = 0;
    (void)walk_pattern(P.view(), [&](Step) { ++steps; });
    return steps;
  }();
  static constexpr std::array<Step, count> steps = [] {
    std::array<Step, count> all{};
    std::size_t i = 0;
    (void)walk_pattern(P.view(), [&](Step step) { all[i++] = step; });
    return all;
  }();
  // The most the pattern writes, its zones' names apart.
  static constexpr std::size_t longest = [] {
    std::size_t total = 0;
    for (const Step& step : steps)
      total += step.literal ? step.length : longest_written(step.directive);
    return total;
  }();
  static constexpr std::size_t zones = [] {
    std::size_t total = 0;
    for (const Step& step : steps) total += !step.literal && step.directive.conversion == 'Z';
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
  constexpr std::size_t position = Compiled<P>::check.position;
  const std::size_t end = parse_directive(P.view(), position).end;
  Directive_Text shown{};
  for (std::size_t i = position; i < end && shown.length < shown.text.size(); ++i) {
    shown.text[shown.length++] = P.view()[i];
  }
  return shown;
}

template <Error E, char... Directive>
struct Refused_Pattern {
  static_assert(E == Error::None,
                "write_pattern<…>: the pattern holds a directive the writer refuses; the error "
                "and the directive are the arguments of Refused_Pattern above");
  static constexpr bool accepted = true;
};

template <Pattern_Text P, std::size_t... I>
constexpr bool accepted_pattern(std::index_sequence<I...>) noexcept {
  constexpr Directive_Text refused = refused_directive<P>();
  return Refused_Pattern<Compiled<P>::check.error, refused.text[I]...>::accepted;
}

// True, or a compilation error that names the first refused directive.
template <Pattern_Text P>
inline constexpr bool ACCEPTED =
    accepted_pattern<P>(std::make_index_sequence<refused_directive<P>().length>{});

template <Pattern_Text P, const Step& S, class Sink>
[[gnu::always_inline]] inline void write_step(Sink& sink, const Fields& f) noexcept {
  if constexpr (S.literal) {
    write_literal(sink, P.view().substr(S.begin, S.length));
  } else {
    write_directive(sink, S.directive, f);
  }
}

template <Pattern_Text P, class Sink, std::size_t... I>
[[gnu::always_inline]] inline void write_steps(Sink& sink, const Fields& f,
                                               std::index_sequence<I...>) noexcept {
  (write_step<P, Compiled<P>::steps[I]>(sink, f), ...);
}

}  // namespace detail
}  // namespace core::layout
