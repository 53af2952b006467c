#include "core/io/io.hpp"

#include <array>

#include "core/strconv/strconv.hpp"
#include "core/unicode/utf8/utf8.hpp"

namespace core::io {
namespace {

std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span{text.data(), text.size()});
}

// Adds up the counts of several writes and keeps the first error.
struct Write_Tally {
  Stream stream;
  Stream_Result total{0, Stream_Error::None};

  void put(std::string_view text) {
    if (text.empty()) return;
    const Stream_Result r = write_string(stream, text);
    total.n += r.n;
    if (total.error == Stream_Error::None) total.error = r.error;
  }

  Stream_Result finish(int64_t* n_written) const {
    if (n_written != nullptr) *n_written += total.n;
    return total;
  }
};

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
void put_numeric_escape(Write_Tally& tally, char letter, uint32_t value, int digit_count) {
  std::array<char, 10> text{'\\', letter};
  for (int i = digit_count; i > 0; --i, value >>= 4) {
    text[static_cast<size_t>(i) + 1] = strconv::DIGITS[value & 0xF];
  }
  tally.put({text.data(), static_cast<size_t>(2 + digit_count)});
}

// Escapes a character that is valid on its own; false when it needs no escape.
bool put_escape(Write_Tally& tally, char32_t c, char quote) {
  if (const std::string_view named = named_escape(c, quote); !named.empty()) {
    tally.put(named);
    return true;
  }
  if (needs_numeric_escape(c)) {
    put_numeric_escape(tally, 'x', static_cast<uint32_t>(c), 2);
    return true;
  }
  return false;
}

}  // namespace

Stream_Result write(Stream s, std::span<const std::byte> p, int64_t* n_written) noexcept {
  if (s.procedure == nullptr) return {0, Stream_Error::Unsupported};
  // The Write mode only reads from the span; Stream_Proc has one span type for every mode.
  const std::span<std::byte> bytes{const_cast<std::byte*>(p.data()), p.size()};
  const Stream_Result r = s.procedure(s.data, Stream_Mode::Write, bytes, 0, Seek_From::Start);
  if (n_written != nullptr) *n_written += r.n;
  return r;
}

Stream_Result write_string(Stream s, std::string_view text, int64_t* n_written) noexcept {
  return write(s, bytes_of(text), n_written);
}

Stream_Result write_byte(Stream s, char b, int64_t* n_written) noexcept {
  return write_string(s, {&b, 1}, n_written);
}

Stream_Result write_rune(Stream s, char32_t r, int64_t* n_written) noexcept {
  if (r < 0x80) return write_byte(s, static_cast<char>(r), n_written);
  return write_string(s, utf8::encode_rune(r).view(), n_written);
}

Stream_Error flush(Stream s) noexcept {
  if (s.procedure == nullptr) return Stream_Error::None;
  return s.procedure(s.data, Stream_Mode::Flush, {}, 0, Seek_From::Start).error;
}

Stream_Mode_Set query(Stream s) noexcept {
  if (s.procedure == nullptr) return {};
  return {s.procedure(s.data, Stream_Mode::Query, {}, 0, Seek_From::Start).n};
}

To_Writer_Result to_writer(Stream s) noexcept {
  return {s, query(s).contains(Stream_Mode::Write)};
}

Stream_Result write_i64(Stream s, int64_t value, int base, int64_t* n_written) noexcept {
  std::array<char, strconv::APPEND_BITS_MAX> buffer;
  return write_string(
      s,
      strconv::append_bits(buffer, static_cast<uint64_t>(value), base, true, 64, strconv::DIGITS),
      n_written);
}

Stream_Result write_u64(Stream s, uint64_t value, int base, int64_t* n_written) noexcept {
  std::array<char, strconv::APPEND_BITS_MAX> buffer;
  return write_string(s, strconv::append_bits(buffer, value, base, false, 64, strconv::DIGITS),
                      n_written);
}

Stream_Result write_int(Stream s, int value, int base, int64_t* n_written) noexcept {
  return write_i64(s, value, base, n_written);
}

Stream_Result write_quoted_string(Stream s, std::string_view text, char quote,
                                  int64_t* n_written) noexcept {
  Write_Tally tally{s};
  tally.put({&quote, 1});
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
    tally.put(text.substr(plain_from, i - plain_from));
    if (invalid) {
      put_numeric_escape(tally, 'x', static_cast<unsigned char>(text[i]), 2);
    } else {
      put_escape(tally, rune, quote);
    }
    plain_from = ++i;
  }
  tally.put(text.substr(plain_from));
  tally.put({&quote, 1});
  return tally.finish(n_written);
}

Stream_Result write_quoted_rune(Stream s, char32_t r, int64_t* n_written) noexcept {
  Write_Tally tally{s};
  tally.put("'");
  if (!utf8::valid_rune(r)) {
    const bool short_form = r <= 0xFFFF;
    put_numeric_escape(tally, short_form ? 'u' : 'U', static_cast<uint32_t>(r), short_form ? 4 : 8);
  } else if (!put_escape(tally, r, '\'')) {
    tally.put(utf8::encode_rune(r).view());
  }
  tally.put("'");
  return tally.finish(n_written);
}

}  // namespace core::io
