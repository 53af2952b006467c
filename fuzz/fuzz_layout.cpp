// The layouts' writers and readers. The input's first twelve bytes are an instant (8) and an
// offset in seconds (4), taken whole so that offsets out of range come up too; the next eight
// choose and decorate a pattern that fixes the instant, which is written and must read back;
// the rest is a pattern and a text, split at the first 0 byte: the pattern is written (into
// buffers of every size, which must agree) and read against the text, and the text goes to
// every reader of the package, and to compiled readers that must read it as the run-time reader
// does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/time/layout/layout.hpp"
#include "fuzz/layout_readers.hpp"

namespace {

namespace layout = core::layout;
namespace time = core::time;

void require(bool condition) {
  if (!condition) std::abort();
}

template <class T>
T take(const uint8_t* data) {
  T value{};
  std::memcpy(&value, data, sizeof value);
  return value;
}

// A failed read is zero-filled and points inside what it read.
void check_read(const layout::Read_Result& read, std::size_t text_size, std::size_t pattern_size) {
  if (read.error == layout::Error::None) {
    require(read.position == 0 && read.utc_offset >= -86399 && read.utc_offset <= 86399);
    return;
  }
  require(read.time == time::Time{} && read.utc_offset == 0 && read.position >= 0);
  require(static_cast<std::size_t>(read.position) <= std::max(text_size, pattern_size));
}

// Every reader of the package, each given the text whole.
using Reader = layout::Read_Result (*)(std::string_view);
constexpr Reader READERS[] = {
    [](std::string_view text) { return layout::read_pattern(text, "%Y-%m-%d %H:%M:%S %z"); },
    [](std::string_view text) { return layout::read_pattern(text, "%a, %d %b %Y %T %Z"); },
    [](std::string_view text) { return layout::read_pattern(text, "%G-W%V-%u %r %::z %N"); },
    [](std::string_view text) { return layout::read_pattern(text, "%Y-%j %s %U %W %:z"); },
};

// The compiled reader against the run-time reader of the same pattern: the same result, or the
// same refusal at the same byte.
template <layout::detail::Pattern_Text P>
void compare_compiled(std::string_view text) {
  const layout::Read_Result run_time = layout::read_pattern(text, P.view());
  const layout::Read_Result compiled = layout::read_pattern<P>(text);
  require(compiled.time == run_time.time && compiled.utc_offset == run_time.utc_offset &&
          compiled.error == run_time.error && compiled.position == run_time.position);
}

void compare_compiled_readers(std::string_view text) {
  compare_compiled<"%Y-%m-%d %H:%M:%S %z">(text);
  compare_compiled<"%a, %d %b %Y %T %Z">(text);
  compare_compiled<"%G-W%V-%u %r %::z|%3N">(text);
  compare_compiled<"%s.%N %10Y|%_5j|%-e|%012c %#P">(text);
}

// The pieces of a pattern that fixes the instant; the round trip picks one of each.
struct Piece {
  std::string_view pattern;
  int64_t unit;  // the nanoseconds it keeps, for a fraction
};
constexpr std::string_view DATES[] = {"%Y-%m-%d",    "%F", "%Y-%j",       "%G-W%V-%u",
                                      "%C %y %m %d", "%c", "%A %B %e %Y", "%s"};
constexpr std::string_view CLOCKS[] = {"%H:%M:%S", "%T",    "%r",          "%I %M %S %p",
                                       "%k.%M.%S", "%R:%S", "%l:%M:%S %P", "%OH:%OM:%OS"};
constexpr Piece FRACTIONS[] = {{"", 1000000000}, {".%N", 1},          {".%3N", 1000000},
                               {".%6N", 1000},   {".%1N", 100000000}, {",%9N", 1}};
constexpr std::string_view OFFSETS[] = {"%z", "%:z", "%::z", "%Ez"};
// Directives that may stand beside any date without changing it.
constexpr std::string_view EXTRAS[] = {"%a", "%A", "%u", "%w", "%U", "%W", "%V",  "%g",
                                       "%G", "%Z", "%n", "%t", "%%", "%p", "%Ou", "%OV"};
constexpr std::string_view FLAGS[] = {"", "_", "-", "0", "^", "#", "^#", "0_"};
constexpr std::string_view WIDTHS[] = {"", "", "1", "5", "12", "3", "2", "30"};

template <class T, std::size_t N>
const T& pick(const T (&list)[N], uint8_t choice) {
  return list[choice % N];
}

// The pattern with a flag and a width after each "%" but that of %N, whose width is its digits.
std::string decorated(std::string_view pattern, uint8_t choice) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    out += pattern[i];
    if (pattern[i] != '%' || pattern.substr(i + 1).starts_with("N") ||
        pattern.substr(i + 1).find_first_of("123456789") == 0) {
      continue;
    }
    out += pick(FLAGS, choice);
    out += pick(WIDTHS, static_cast<uint8_t>(choice >> 3));
    choice = static_cast<uint8_t>(choice * 37 + 11);
  }
  return out;
}

void write_then_read(time::Time t, int32_t utc_offset, const uint8_t* choices) {
  const std::string_view offset_piece = pick(OFFSETS, choices[3]);
  // "%z" and "%:z" keep whole minutes only.
  if (offset_piece.find("::") == std::string_view::npos) utc_offset = utc_offset / 60 * 60;
  const Piece fraction = pick(FRACTIONS, choices[2]);
  std::string pattern = decorated(pick(DATES, choices[0]), choices[5]);
  pattern += " ";
  pattern += decorated(pick(CLOCKS, choices[1]), choices[6]);
  pattern += fraction.pattern;
  pattern += " ";
  pattern += decorated(offset_piece, choices[7]);
  pattern += " ";
  pattern += decorated(pick(EXTRAS, choices[4]), choices[4]);

  std::array<char, 512> text{};
  const layout::Write_Result written = layout::write_pattern(text, pattern, t, utc_offset, "UTC");
  const bool in_range = utc_offset >= -86399 && utc_offset <= 86399;
  require(written.error == (in_range ? layout::Error::None : layout::Error::Offset_Out_Of_Range));
  if (!in_range) return;
  require(written.length > 0 && written.length <= static_cast<int64_t>(text.size()));
  const layout::Read_Result read =
      layout::read_pattern({text.data(), static_cast<std::size_t>(written.length)}, pattern);
  const time::Time_Result kept = time::time_truncate(t, time::Duration{fraction.unit});
  if (!kept.ok) {  // the first instants of Time, in a second that begins before it
    require(read.error == layout::Error::Time_Out_Of_Range);
    return;
  }
  require(read.error == layout::Error::None && read.time == kept.time);
  require(pattern.starts_with("%s") || read.utc_offset == utc_offset);
}

// Written whole and into every shorter buffer: the same length, and the prefix that fits.
void write_any(std::string_view pattern, time::Time t, int32_t utc_offset) {
  std::array<char, 256> whole{};
  const layout::Write_Result result = layout::write_pattern(whole, pattern, t, utc_offset, "CET");
  if (result.error != layout::Error::None) {
    require(result.length == 0 && result.position >= 0 &&
            static_cast<std::size_t>(result.position) <= pattern.size());
    return;
  }
  const std::size_t shown =
      std::min<std::size_t>(whole.size(), static_cast<std::size_t>(result.length));
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, shown / 2, shown}) {
    std::array<char, 256> part{};
    const layout::Write_Result again =
        layout::write_pattern(std::span{part.data(), size}, pattern, t, utc_offset, "CET");
    require(again.length == result.length && std::memcmp(part.data(), whole.data(), size) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  constexpr std::size_t SETTINGS = 12, CHOICES = 8;
  if (size < SETTINGS + CHOICES) return 0;
  const time::Time t{take<int64_t>(data)};
  const auto utc_offset = take<int32_t>(data + 8);
  write_then_read(t, utc_offset, data + SETTINGS);

  const std::string_view rest{reinterpret_cast<const char*>(data) + SETTINGS + CHOICES,
                              size - SETTINGS - CHOICES};
  const std::size_t split = std::min(rest.find('\0'), rest.size());
  const std::string_view pattern = rest.substr(0, split);
  const std::string_view text = rest.substr(std::min(split + 1, rest.size()));
  write_any(pattern, t, utc_offset);
  check_read(layout::read_pattern(text, pattern), text.size(), pattern.size());
  for (const Reader reader : READERS) check_read(reader(rest), rest.size(), 0);
  compare_compiled_readers(rest);
  compare_compiled_readers(text);
  fuzz::read_every_format(rest);
  return 0;
}
