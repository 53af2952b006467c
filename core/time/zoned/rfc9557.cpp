// RFC 9557 text: the date-time with its offset and the zone's name, written and read.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/time/zoned/zoned.hpp"

namespace core::zoned {
namespace {

constexpr int64_t NANOS_PER_SECOND = 1'000'000'000;

constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

constexpr bool is_alpha(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_lower(char c) noexcept {
  return c >= 'a' && c <= 'z';
}

// An offset in seconds to whole minutes, half away from zero: -00:44:30 is -00:45.
int32_t offset_minutes(int32_t seconds) noexcept {
  return seconds >= 0 ? (seconds + 30) / 60 : -((-seconds + 30) / 60);
}

// A reader over the text: every read checks the length, the first fault stops the rest and
// keeps its position.
class Cursor {
 public:
  explicit Cursor(std::string_view text) noexcept : text_(text) {}

  bool at_end() const noexcept { return at_ == text_.size(); }
  bool failed() const noexcept { return error_ != Error::None; }
  Error error() const noexcept { return error_; }
  int64_t position() const noexcept { return static_cast<int64_t>(at_); }
  char peek() const noexcept { return at_ < text_.size() ? text_[at_] : '\0'; }

  // `c` is never the '\0' that peek() gives at the end.
  bool take(char c) noexcept {
    if (failed() || peek() != c) return false;
    ++at_;
    return true;
  }

  void expect(char c) noexcept {
    if (!take(c)) fail(Error::Invalid_Text);
  }

  // Exactly `count` digits.
  int64_t number(int count) noexcept {
    if (failed()) return 0;
    int64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const unsigned digit = static_cast<unsigned char>(peek()) - unsigned{'0'};
      if (digit > 9) {
        fail(Error::Invalid_Text);
        return 0;
      }
      value = value * 10 + digit;
      ++at_;
    }
    return value;
  }

  // One to nine digits after the point, as nanoseconds.
  int32_t fraction() noexcept {
    int32_t nanos = 0;
    int digits = 0;
    while (is_digit(peek()) && digits < 9) {
      nanos = nanos * 10 + (text_[at_++] - '0');
      ++digits;
    }
    if (digits == 0 || is_digit(peek())) fail(Error::Invalid_Text);
    for (; digits < 9; ++digits) nanos *= 10;
    return nanos;
  }

  // The bytes up to the next `]`, which is consumed.
  std::string_view bracketed() noexcept {
    const std::size_t start = at_;
    const std::size_t end = text_.find(']', start);
    if (failed() || end == std::string_view::npos) {
      fail(Error::Invalid_Text);
      return {};
    }
    at_ = end + 1;
    return text_.substr(start, end - start);
  }

  void fail(Error error) noexcept {
    if (!failed()) error_ = error;
  }

  void fail_at(Error error, std::size_t at) noexcept {
    if (!failed()) {
      error_ = error;
      at_ = at;
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  Error error_ = Error::None;
};

// The classes of the bytes of a zone name: time-zone-initial = ALPHA / "." / "_", and
// time-zone-char = time-zone-initial / DIGIT / "-" / "+"; "/" separates the parts.
constexpr uint8_t ZONE_INITIAL = 1;
constexpr uint8_t ZONE_CHAR = 2;
constexpr uint8_t ZONE_SEPARATOR = 4;

constexpr std::array<uint8_t, 256> ZONE_CLASSES = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool initial = is_alpha(byte) || byte == '.' || byte == '_';
    const bool later = initial || is_digit(byte) || byte == '-' || byte == '+';
    classes[static_cast<std::size_t>(c)] =
        static_cast<uint8_t>((initial ? ZONE_INITIAL : 0) | (later ? ZONE_CHAR : 0) |
                             (byte == '/' ? ZONE_SEPARATOR : 0));
  }
  return classes;
}();

// A part ends: it has a byte, and it is not "." or "..".
bool is_zone_part(std::string_view part) noexcept {
  return !part.empty() && part != "." && part != "..";
}

// time-zone-name = time-zone-part *("/" time-zone-part), in one pass over the bytes.
bool is_zone_name(std::string_view name) noexcept {
  std::size_t part_start = 0;
  uint8_t wanted = ZONE_INITIAL;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const uint8_t byte_class = ZONE_CLASSES[static_cast<unsigned char>(name[i])];
    if ((byte_class & wanted) != 0) {
      wanted = ZONE_CHAR;
    } else if (byte_class == ZONE_SEPARATOR &&
               is_zone_part(name.substr(part_start, i - part_start))) {
      part_start = i + 1;
      wanted = ZONE_INITIAL;
    } else {
      return false;
    }
  }
  return is_zone_part(name.substr(part_start));
}

// suffix-key = (lcalpha / "_") *(lcalpha / "_" / DIGIT / "-")
bool is_key(std::string_view key) noexcept {
  if (key.empty() || (!is_lower(key[0]) && key[0] != '_')) return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return is_lower(c) || is_digit(c) || c == '_' || c == '-'; });
}

// suffix-values = 1*alphanum *("-" 1*alphanum)
bool is_value(std::string_view value) noexcept {
  if (value.empty() || value.front() == '-' || value.back() == '-') return false;
  if (value.find("--") != std::string_view::npos) return false;
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return is_alpha(c) || is_digit(c) || c == '-'; });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20) && is_alpha(x) == is_alpha(y);
         });
}

void read_date_time(Cursor& cursor, Rfc9557_Fields& fields) noexcept {
  const int64_t year = cursor.number(4);
  cursor.expect('-');
  const int64_t month = cursor.number(2);
  cursor.expect('-');
  const int64_t day = cursor.number(2);
  if (!cursor.take('T') && !cursor.take('t') && !cursor.take(' ')) cursor.fail(Error::Invalid_Text);
  const int64_t hour = cursor.number(2);
  cursor.expect(':');
  const int64_t minute = cursor.number(2);
  int64_t second = 0;
  int32_t nano = 0;
  if (cursor.take(':')) {
    second = cursor.number(2);
    if (cursor.take('.') || cursor.take(',')) nano = cursor.fraction();
  }
  // A leap second reads as the last second of its minute, as Temporal reads it.
  if (second == 60) second = 59;
  fields.wall = {
      {year, static_cast<int8_t>(month), static_cast<int8_t>(day)},
      {static_cast<int8_t>(hour), static_cast<int8_t>(minute), static_cast<int8_t>(second), nano}};
}

void read_offset(Cursor& cursor, Rfc9557_Fields& fields) noexcept {
  if (cursor.take('Z') || cursor.take('z')) {
    fields.is_utc = true;
    return;
  }
  const bool negative = cursor.peek() == '-';
  if (!cursor.take('+') && !cursor.take('-')) return;
  const std::size_t start = static_cast<std::size_t>(cursor.position());
  const int64_t hours = cursor.number(2);
  int64_t minutes = 0;
  int64_t seconds = 0;
  if (cursor.take(':')) {
    minutes = cursor.number(2);
    if (cursor.take(':')) {
      seconds = cursor.number(2);
      fields.offset_has_seconds = true;
    }
  }
  if (hours > 23 || minutes > 59 || seconds > 59) cursor.fail_at(Error::Invalid_Text, start);
  const int64_t magnitude = hours * 3600 + minutes * 60 + seconds;
  fields.utc_offset = static_cast<int32_t>(negative ? -magnitude : magnitude);
  fields.has_offset = true;
}

void read_annotations(Cursor& cursor, Rfc9557_Fields& fields) noexcept {
  bool calendar_seen = false;
  bool calendar_critical = false;
  bool first = true;
  while (!cursor.failed() && cursor.take('[')) {
    const std::size_t start = static_cast<std::size_t>(cursor.position());
    const bool critical = cursor.take('!');
    const std::string_view content = cursor.bracketed();
    if (cursor.failed()) return;
    // A zone name has no "=", so that the search for one is left to the rarer annotations.
    const bool is_zone = is_zone_name(content);
    const std::size_t equals = is_zone ? std::string_view::npos : content.find('=');
    if (equals == std::string_view::npos) {
      if (!first) return cursor.fail_at(Error::Invalid_Text, start);
      if (content.starts_with('+') || content.starts_with('-')) {
        return cursor.fail_at(Error::Unsupported_Zone, start);
      }
      if (!is_zone) return cursor.fail_at(Error::Invalid_Text, start);
      fields.zone_name = content;
    } else {
      const std::string_view key = content.substr(0, equals);
      const std::string_view value = content.substr(equals + 1);
      if (!is_key(key) || !is_value(value)) return cursor.fail_at(Error::Invalid_Text, start);
      if (key == "u-ca") {
        if (calendar_seen && (critical || calendar_critical)) {
          return cursor.fail_at(Error::Conflicting_Calendar, start);
        }
        if (!calendar_seen && critical && !equals_ignoring_case(value, "iso8601")) {
          return cursor.fail_at(Error::Critical_Annotation, start);
        }
        calendar_critical |= critical;
        calendar_seen = true;
      } else if (critical) {
        return cursor.fail_at(Error::Critical_Annotation, start);
      }
    }
    first = false;
  }
}

Rfc9557_Fields refused(Error error, int64_t position) noexcept {
  Rfc9557_Fields fields{};
  fields.error = error;
  fields.position = position;
  return fields;
}

}  // namespace

Write_Result write_rfc9557(std::span<char> out, Zoned zoned) noexcept {
  const std::string_view zone_name = tz::name(zoned.zone);
  const int32_t offset = tz::offset_at(zoned.zone, zoned.instant).utc_offset;
  const int32_t minutes = offset_minutes(offset);
  // The clock is written at the exact offset, the offset itself to the minute.
  const time::Time_Result shifted =
      time::time_add(zoned.instant, time::Duration{(offset - minutes * 60) * NANOS_PER_SECOND});
  if (!shifted.ok) return {0, Error::Out_Of_Range, layout::Error::None};
  const std::string_view zero_offset = "+00:00";
  // The stamp is written in place when the longest text fits, else beside it first, so that a
  // text that does not fit leaves `out` as it was.
  const bool in_place =
      out.size() >= time::RFC3339_MAX_LENGTH + zero_offset.size() + 2 + zone_name.size();
  std::array<char, time::RFC3339_MAX_LENGTH> beside;
  const std::span<char> stamp =
      in_place ? out.first(time::RFC3339_MAX_LENGTH) : std::span<char>{beside};
  int64_t stamp_length =
      time::time_to_rfc3339(stamp, shifted.time, minutes, time::RFC3339_SHORTEST);
  if (stamp_length == 0) return {0, Error::Out_Of_Range, layout::Error::None};
  const bool zulu = stamp[static_cast<std::size_t>(stamp_length) - 1] == 'Z';
  const int64_t offset_growth = zulu ? static_cast<int64_t>(zero_offset.size()) - 1 : 0;
  const int64_t length = stamp_length + offset_growth + 2 + static_cast<int64_t>(zone_name.size());
  if (length > static_cast<int64_t>(out.size())) {
    return {length, Error::Buffer_Too_Small, layout::Error::None};
  }
  if (zulu) --stamp_length;
  if (!in_place) std::memcpy(out.data(), beside.data(), static_cast<std::size_t>(stamp_length));
  char* cursor = out.data() + stamp_length;
  if (zulu) {
    std::memcpy(cursor, zero_offset.data(), zero_offset.size());
    cursor += zero_offset.size();
  }
  *cursor++ = '[';
  if (!zone_name.empty()) std::memcpy(cursor, zone_name.data(), zone_name.size());
  cursor += zone_name.size();
  *cursor = ']';
  return {length, Error::None, layout::Error::None};
}

Rfc9557_Fields read_rfc9557(std::string_view text) noexcept {
  Rfc9557_Fields fields{};
  Cursor cursor{text};
  read_date_time(cursor, fields);
  if (!cursor.failed() &&
      (!datetime::is_valid_date(fields.wall.date) ||
       datetime::validate_time(fields.wall.time) != datetime::Calendar_Error::None)) {
    cursor.fail_at(Error::Invalid_Date_Time, 0);
  }
  read_offset(cursor, fields);
  read_annotations(cursor, fields);
  if (!cursor.failed() && !cursor.at_end()) cursor.fail(Error::Invalid_Text);
  if (!cursor.failed() && fields.zone_name.empty()) cursor.fail(Error::Missing_Zone);
  // One object returned on every path, built in the caller's place.
  if (cursor.failed()) fields = refused(cursor.error(), cursor.position());
  return fields;
}

Zoned_Result to_zoned(const tz::Zone* zone, const Rfc9557_Fields& fields, Offset_Policy offset,
                      Disambiguation disambiguation) noexcept {
  if (fields.error != Error::None) return {{}, fields.error};
  if (fields.is_utc || (fields.has_offset && offset == Offset_Policy::Use)) {
    const time::Time_Result wall_as_utc = time::compound_to_time(fields.wall);
    const time::Time_Result instant = time::time_sub(
        wall_as_utc.time, time::Duration{int64_t{fields.utc_offset} * NANOS_PER_SECOND});
    if (!wall_as_utc.ok || !instant.ok) return {{}, Error::Out_Of_Range};
    return {{instant.time, zone}, Error::None};
  }
  if (!fields.has_offset || offset == Offset_Policy::Ignore) {
    return from_wall_clock(zone, fields.wall, disambiguation);
  }
  // The instant the offset names is the candidate when the zone has that offset there: one
  // look-up, where finding every candidate takes more.
  const time::Time_Result wall_as_utc = time::compound_to_time(fields.wall);
  const time::Time_Result named = time::time_sub(
      wall_as_utc.time, time::Duration{int64_t{fields.utc_offset} * NANOS_PER_SECOND});
  if (wall_as_utc.ok && named.ok &&
      tz::offset_at(zone, named.time).utc_offset == fields.utc_offset) {
    return {{named.time, zone}, Error::None};
  }
  const tz::Resolution candidates = tz::resolve(zone, fields.wall);
  if (!candidates.ok) return {{}, Error::Out_Of_Range};
  const auto matches = [&](time::Time candidate) {
    const int32_t zone_offset = tz::offset_at(zone, candidate).utc_offset;
    return fields.offset_has_seconds ? zone_offset == fields.utc_offset
                                     : offset_minutes(zone_offset) * 60 == fields.utc_offset;
  };
  if (candidates.kind != tz::Local_Kind::Skipped) {
    for (const time::Time candidate : {candidates.earlier, candidates.later}) {
      if (matches(candidate)) return {{candidate, zone}, Error::None};
    }
  }
  if (offset == Offset_Policy::Reject) return {{}, Error::Offset_Mismatch};
  return from_wall_clock(zone, fields.wall, disambiguation);
}

}  // namespace core::zoned
