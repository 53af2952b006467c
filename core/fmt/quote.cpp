// Quoted strings and characters, escaped so that they read back unambiguously.
#include <array>

#include "core/fmt/fmt.hpp"
#include "core/fmt/internal.hpp"
#include "core/unicode/utf8/utf8.hpp"

namespace core::fmt {
namespace {

// The two-character escape of `c` inside text quoted with `quote`, or nothing when `c` needs
// none or only a numeric one.
std::string_view named_escape(char32_t c, char quote) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    case '\\':
      return "\\\\";
    case '"':
      return quote == '"' ? "\\\"" : "";
    case '\'':
      return quote == '\'' ? "\\'" : "";
    default:
      return "";
  }
}

bool needs_numeric_escape(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

bool needs_escape(char32_t c, char quote) {
  return !named_escape(c, quote).empty() || needs_numeric_escape(c);
}

// "\x" and two digits, "\u" and four or "\U" and eight, in lower-case hexadecimal.
void write_numeric_escape(Call& call, char letter, uint32_t value, int digit_count) {
  std::array<char, 10> text{'\\', letter};
  for (int i = digit_count; i > 0; --i, value >>= 4) {
    text[static_cast<size_t>(i) + 1] = DIGITS_LOWER[value & 0xF];
  }
  write_text(call, {text.data(), static_cast<size_t>(2 + digit_count)});
}

// Escapes a character that is valid on its own; false when it needs no escape.
bool write_escape(Call& call, char32_t c, char quote) {
  if (const std::string_view named = named_escape(c, quote); !named.empty()) {
    write_text(call, named);
    return true;
  }
  if (needs_numeric_escape(c)) {
    write_numeric_escape(call, 'x', static_cast<uint32_t>(c), 2);
    return true;
  }
  return false;
}

// A piece of text that is not written when empty.
void write_run(Call& call, std::string_view text) {
  if (!text.empty()) write_text(call, text);
}

}  // namespace

void write_quoted_string(Call& call, std::string_view text, char quote) noexcept {
  write_text(call, {&quote, 1});
  size_t plain_from = 0;  // start of the run of bytes that need no escape
  for (size_t i = 0; i < text.size();) {
    const auto [rune, size] = utf8::decode_rune(text.substr(i));
    if (size > 1) {
      i += static_cast<size_t>(size);
      continue;
    }
    const bool invalid = rune == utf8::RUNE_ERROR;
    if (!invalid && !needs_escape(rune, quote)) {
      ++i;
      continue;
    }
    write_run(call, text.substr(plain_from, i - plain_from));
    if (invalid) {
      write_numeric_escape(call, 'x', static_cast<unsigned char>(text[i]), 2);
    } else {
      write_escape(call, rune, quote);
    }
    plain_from = ++i;
  }
  write_run(call, text.substr(plain_from));
  write_text(call, {&quote, 1});
}

void write_quoted_rune(Call& call, char32_t r) noexcept {
  write_text(call, "'");
  if (!utf8::valid_rune(r)) {
    const bool short_form = r <= 0xFFFF;
    write_numeric_escape(call, short_form ? 'u' : 'U', static_cast<uint32_t>(r),
                         short_form ? 4 : 8);
  } else if (!write_escape(call, r, '\'')) {
    write_text(call, utf8::encode_rune(r).view());
  }
  write_text(call, "'");
}

}  // namespace core::fmt
