// E-mail dates: written in the current syntax, read in the current and the obsolete one.
#include <array>
#include <string_view>

#include "core/time/layout/fields.hpp"
#include "core/time/layout/layout.hpp"

namespace core::layout {

namespace {

using detail::Field;
using detail::Read_Fields;
using detail::Reader;

constexpr int64_t MAX_OFFSET_MINUTES = 1439;

// CRLF and a space or tab: a folded line, which reads as the space or tab alone.
void skip_fold(Reader& r) noexcept {
  const std::string_view rest = r.cursor.text.substr(r.cursor.at);
  if (rest.size() >= 3 && rest[1] == '\n' && (rest[2] == ' ' || rest[2] == '\t')) {
    r.cursor.at += 3;
  } else {
    r.fail(Error::Expected_Literal, r.cursor.position());
  }
}

// A comment, its nested comments and quoted pairs, from its "(" through its ")".
void skip_comment(Reader& r) noexcept {
  detail::Cursor& c = r.cursor;
  int64_t depth = 0;
  do {
    if (c.at_end()) return r.fail(Error::Missing_Text, c.position());
    switch (c.text[c.at]) {
      case '\\':  // a quoted pair: the next byte is the comment's text, whatever it is
        if (c.at + 1 >= c.text.size()) return r.fail(Error::Missing_Text, c.position() + 1);
        c.at += 2;
        continue;
      case '\r':
        skip_fold(r);
        if (!r.ok()) return;
        continue;
      case '\n':  // a line break only in CRLF
        return r.fail(Error::Expected_Literal, c.position());
      case '(':
        ++depth;
        break;
      case ')':
        --depth;
        break;
      default:
        break;
    }
    ++c.at;
  } while (depth > 0);
}

// White space, folds and comments, any number of them (CFWS and FWS alike).
void skip_cfws(Reader& r) noexcept {
  while (r.ok()) {
    const char c = r.cursor.peek();
    if (c == ' ' || c == '\t') {
      ++r.cursor.at;
    } else if (c == '\r') {
      skip_fold(r);
    } else if (c == '(') {
      skip_comment(r);
    } else {
      return;
    }
  }
}

// A run of `fewest` to `most` digits.
Field number(Reader& r, std::size_t fewest, std::size_t most) noexcept {
  const int64_t position = r.cursor.position();
  if (!r.ok()) return {0, position};
  const std::string_view digits = r.cursor.take_run(detail::is_digit);
  if (digits.size() < fewest) {
    r.fail_here(Error::Expected_Digit);
    return {0, position};
  }
  if (digits.size() > most) {
    r.fail(Error::Expected_Literal, position + static_cast<int64_t>(most));
    return {0, position};
  }
  return {detail::digits_value(digits), position};
}

// A name of three letters in any case: its index in `names` plus one.
Field name_in_any_case(Reader& r, std::span<const std::string_view> names) noexcept {
  const int64_t position = r.cursor.position();
  if (!r.ok()) return {0, position};
  const std::string_view letters = r.cursor.take_run(detail::is_letter);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (detail::equal_ignoring_case(letters, names[i].substr(0, 3))) {
      return {static_cast<int64_t>(i) + 1, position};
    }
  }
  r.cursor.at = static_cast<std::size_t>(position);
  r.fail_here(Error::Unknown_Name);
  return {0, position};
}

// Two or three digits are years of the 20th or 21st century; four or more as written.
Field year(Reader& r) noexcept {
  constexpr std::size_t MOST_DIGITS = 18;  // more fit no int64_t, and no year of Time has them
  const int64_t position = r.cursor.position();
  if (!r.ok()) return {0, position};
  const std::string_view digits = r.cursor.take_run(detail::is_digit);
  if (digits.size() < 2) {
    r.fail_here(Error::Expected_Digit);
    return {0, position};
  }
  if (digits.size() > MOST_DIGITS) {
    r.fail(Error::Time_Out_Of_Range, position);
    return {0, position};
  }
  const int64_t value = detail::digits_value(digits);
  if (digits.size() == 2) return {value + (value < 50 ? 2000 : 1900), position};
  if (digits.size() == 3) return {value + 1900, position};
  return {value, position};
}

struct Zone {
  int64_t utc_offset;  // seconds east
  bool offset_unknown;
};

struct Zone_Name {
  std::string_view name;
  int64_t hours;
};

constexpr std::array<Zone_Name, 10> ZONE_NAMES{{
    {"UT", 0},
    {"GMT", 0},
    {"EST", -5},
    {"EDT", -4},
    {"CST", -6},
    {"CDT", -5},
    {"MST", -7},
    {"MDT", -6},
    {"PST", -8},
    {"PDT", -7},
}};

// "+hhmm" or "-hhmm"; "-0000" leaves the local offset unknown.
Zone numeric_zone(Reader& r) noexcept {
  const int64_t position = r.cursor.position();
  const bool west = r.cursor.peek() == '-';
  ++r.cursor.at;
  const Field hhmm = r.digits(4);
  const int64_t hours = hhmm.value / 100;
  const int64_t minutes = hhmm.value % 100;
  if (hours > 23 || minutes > 59) r.fail(Error::Zone_Out_Of_Range, position);
  const int64_t seconds = (hours * 60 + minutes) * 60;
  return {west ? -seconds : seconds, west && seconds == 0};
}

// A name the RFC defines, or any other letters, which it asks to take as "-0000": the military
// letters, whose signs were printed inverted, and names it does not know.
Zone named_zone(Reader& r) noexcept {
  const std::string_view letters = r.cursor.take_run(detail::is_letter);
  for (const Zone_Name& zone : ZONE_NAMES) {
    if (detail::equal_ignoring_case(letters, zone.name)) return {zone.hours * 3600, false};
  }
  return {0, true};
}

Zone zone(Reader& r) noexcept {
  if (!r.ok()) return {};
  const char c = r.cursor.peek();
  if (c == '+' || c == '-') return numeric_zone(r);
  if (detail::is_letter(c)) return named_zone(r);
  r.fail_here(Error::Expected_Literal);
  return {};
}

constexpr Email_Read_Result failed(detail::Failure failure) noexcept {
  return {{}, 0, false, failure.error, failure.position};
}

}  // namespace

Write_Result time_to_email_date(std::span<char> out, time::Time t, int64_t utc_offset) noexcept {
  if (utc_offset < -MAX_OFFSET_MINUTES || utc_offset > MAX_OFFSET_MINUTES) {
    return {0, Error::Offset_Out_Of_Range, 0};
  }
  constexpr auto length = static_cast<int64_t>(EMAIL_DATE_LENGTH);
  if (!detail::fits(out, EMAIL_DATE_LENGTH)) return {length, Error::None, 0};
  char* p = out.data();
  detail::write_day_date_clock(p,
                               detail::local_fields(t, static_cast<int32_t>(utc_offset * 60), {}));
  const int64_t magnitude = utc_offset < 0 ? -utc_offset : utc_offset;
  p[25] = ' ';
  p[26] = utc_offset < 0 ? '-' : '+';
  detail::write_two(p + 27, magnitude / 60);
  detail::write_two(p + 29, magnitude % 60);
  return {length, Error::None, 0};
}

Email_Read_Result parse_email_date(std::string_view text) noexcept {
  Reader r{{text}};
  Read_Fields f{};
  f.leap_second_allowed = true;
  skip_cfws(r);
  if (detail::is_letter(r.cursor.peek())) {
    f.weekday = name_in_any_case(r, detail::WEEKDAYS_FROM_MONDAY);
    skip_cfws(r);
    r.literal(",");
    skip_cfws(r);
  }
  f.day = number(r, 1, 2);
  skip_cfws(r);
  f.month = name_in_any_case(r, detail::FULL_MONTH_NAMES);
  skip_cfws(r);
  f.year = year(r);
  skip_cfws(r);
  f.hour = number(r, 2, 2);
  skip_cfws(r);
  r.literal(":");
  skip_cfws(r);
  f.minute = number(r, 2, 2);
  skip_cfws(r);
  if (r.ok() && r.cursor.take(':')) {
    skip_cfws(r);
    f.second = number(r, 2, 2);
    skip_cfws(r);
  }
  const Zone z = zone(r);
  f.utc_offset = z.utc_offset;
  skip_cfws(r);
  r.end();
  if (!r.ok()) return failed(r.failure);
  const detail::Resolved resolved = detail::resolve(f);
  if (resolved.failure.error != Error::None) return failed(resolved.failure);
  return {resolved.time, static_cast<int32_t>(z.utc_offset), z.offset_unknown, Error::None, 0};
}

}  // namespace core::layout
