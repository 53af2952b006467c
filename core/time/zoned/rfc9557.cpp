// RFC 9557 text: the date-time with its offset and the zone's name, written and read.
#include <algorithm>
#include <array>
#include <bit>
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

// Eight bytes at a time: a word holds them with the first byte lowest.
constexpr uint64_t EVERY_BYTE = 0x0101010101010101;

uint64_t word_at(const char* bytes) noexcept {
  uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The bytes of a word that are no decimal digit, each nonzero. A byte is a digit when its high
// half is 3 both as it is and with 6 added; a carry out of a byte (0xFA and up, no digit)
// changes only the bytes after it, so the first byte found stays exact.
constexpr uint64_t not_digits(uint64_t word) noexcept {
  constexpr uint64_t HIGH_HALVES = 0xF0 * EVERY_BYTE, THREES = 0x30 * EVERY_BYTE;
  return ((word & HIGH_HALVES) ^ THREES) | (((word + 6 * EVERY_BYTE) & HIGH_HALVES) ^ THREES);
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
  std::string_view rest() const noexcept { return text_.substr(at_); }
  char peek() const noexcept { return at_ < text_.size() ? text_[at_] : '\0'; }

  // `c` is never the '\0' that peek() gives at the end.
  bool take(char c) noexcept {
    if (failed() || peek() != c) return false;
    ++at_;
    return true;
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

  // Past bytes that have been checked.
  void skip(std::size_t count) noexcept { at_ += count; }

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

// time-zone-name = time-zone-part *("/" time-zone-part), where a part is not "." or "..": the
// length of the name that `text` starts with, read up to the first byte no name has; 0 when
// those bytes form no name.
std::size_t zone_name_length(std::string_view text) noexcept {
  const auto class_of = [](char c) { return ZONE_CLASSES[static_cast<unsigned char>(c)]; };
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin;
  while (true) {
    const char* const part = at;
    if (at == end || (class_of(*at) & ZONE_INITIAL) == 0) return 0;
    ++at;
    while (at != end && (class_of(*at) & ZONE_CHAR) != 0) ++at;
    if (part[0] == '.' && (at - part == 1 || (at - part == 2 && part[1] == '.'))) return 0;
    if (at == end || class_of(*at) != ZONE_SEPARATOR) return static_cast<std::size_t>(at - begin);
    ++at;
  }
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

// The shape of "YYYY-MM-DDThh:mm" in two words of eight bytes, the first byte lowest: the
// separators as written, each digit's place 0 in SEPARATORS and 0xFF in DIGIT_PLACES. The "T"
// may also be "t" or a space, which are made "T" before the words are compared.
constexpr std::size_t SHAPE_LENGTH = 16;
constexpr std::size_t T_PLACE = 10;
constexpr std::array<uint64_t, 2> SEPARATORS = {0x2D00002D00000000, 0x00003A0000540000};
constexpr std::array<uint64_t, 2> DIGIT_PLACES = {0x00FFFF00FFFFFFFF, 0xFFFF00FFFF00FFFF};

// The bytes of a word that differ from the shape, each nonzero where it differs.
constexpr uint64_t misfits(uint64_t word, std::size_t half) noexcept {
  return (not_digits(word) & DIGIT_PLACES[half]) |
         ((word ^ SEPARATORS[half]) & ~DIGIT_PLACES[half]);
}

// The first 16 bytes as words, loaded straight from the text; a shorter text is zero-padded
// first: a zero byte fits no place, so it stops at its end, as a byte-by-byte reader stops.
std::array<uint64_t, 2> shape_words(std::string_view text) noexcept {
  std::array<char, SHAPE_LENGTH> padded{};
  const char* bytes = text.data();
  if (text.size() < SHAPE_LENGTH) {
    std::copy_n(text.begin(), text.size(), padded.begin());
    bytes = padded.data();
  }
  uint64_t second_word = word_at(bytes + 8);
  constexpr int T_SHIFT = 8 * (T_PLACE - 8);
  const uint64_t t_byte = (second_word >> T_SHIFT) & 0xFF;
  if (t_byte == 't' || t_byte == ' ') second_word ^= (t_byte ^ 'T') << T_SHIFT;
  return {word_at(bytes), second_word};
}

// The number the `count` digits at `at` of the shape write; the shape has been checked.
int64_t shape_number(std::string_view text, std::size_t at, std::size_t count) noexcept {
  uint32_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    value = value * 10 + (static_cast<unsigned char>(text[i]) - uint32_t{'0'});
  }
  return value;
}

void read_date_time(Cursor& cursor, std::string_view text, Rfc9557_Fields& fields) noexcept {
  // The date, hour and minute at once; the first byte out of shape is where the reader stops.
  const std::array<uint64_t, 2> words = shape_words(text);
  const uint64_t first_misfits = misfits(words[0], 0), second_misfits = misfits(words[1], 1);
  if ((first_misfits | second_misfits) != 0) {
    const std::size_t misfit =
        first_misfits != 0 ? static_cast<std::size_t>(std::countr_zero(first_misfits)) / 8
                           : 8 + static_cast<std::size_t>(std::countr_zero(second_misfits)) / 8;
    return cursor.fail_at(Error::Invalid_Text, misfit);
  }
  cursor.skip(SHAPE_LENGTH);
  int64_t second = 0;
  int32_t nano = 0;
  if (cursor.take(':')) {
    second = cursor.number(2);
    if (cursor.take('.') || cursor.take(',')) nano = cursor.fraction();
  }
  // A leap second reads as the last second of its minute, as Temporal reads it.
  if (second == 60) second = 59;
  fields.wall = {
      {shape_number(text, 0, 4), static_cast<int8_t>(shape_number(text, 5, 2)),
       static_cast<int8_t>(shape_number(text, 8, 2))},
      {static_cast<int8_t>(shape_number(text, 11, 2)),
       static_cast<int8_t>(shape_number(text, 14, 2)), static_cast<int8_t>(second), nano}};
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
    // A zone name, the usual content, is read in one pass that reaches its "]" as well; other
    // content is cut at its "]" first. A name is all the content or none of it.
    const std::string_view rest = cursor.rest();
    const std::size_t name_length = zone_name_length(rest);
    const bool is_zone = name_length != 0 && name_length < rest.size() && rest[name_length] == ']';
    if (is_zone) cursor.skip(name_length + 1);
    const std::string_view content = is_zone ? rest.substr(0, name_length) : cursor.bracketed();
    if (cursor.failed()) return;
    // A zone name has no "=", so that the search for one is left to the rarer annotations.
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

// The instant whose wall clock at `utc_offset` reads `wall`; not ok when the wall clock is
// invalid or the instant lies outside time::Time.
time::Time_Result at_offset(datetime::Date_Time wall, int32_t utc_offset) noexcept {
  const time::Time_Result wall_as_utc = time::compound_to_time(wall);
  if (!wall_as_utc.ok) return {};
  return time::time_sub(wall_as_utc.time, time::Duration{int64_t{utc_offset} * NANOS_PER_SECOND});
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
  const int32_t seconds_dropped = offset - minutes * 60;
  const time::Time_Result shifted =
      time::time_add(zoned.instant, time::Duration{seconds_dropped * NANOS_PER_SECOND});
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
  // An offset of 0 minutes is written "Z", which is replaced.
  const bool zulu = minutes == 0;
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
  read_date_time(cursor, text, fields);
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
    const time::Time_Result instant = at_offset(fields.wall, fields.utc_offset);
    if (!instant.ok) return {{}, Error::Out_Of_Range};
    return {{instant.time, zone}, Error::None};
  }
  if (!fields.has_offset || offset == Offset_Policy::Ignore) {
    return from_wall_clock(zone, fields.wall, disambiguation);
  }
  // The instant the offset names is the candidate when the zone has that offset there: one
  // look-up, where finding every candidate takes more.
  const time::Time_Result named = at_offset(fields.wall, fields.utc_offset);
  if (named.ok && tz::offset_at(zone, named.time).utc_offset == fields.utc_offset) {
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
