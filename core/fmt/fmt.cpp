#include "core/fmt/fmt.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bufio/bufio.hpp"
#include "core/fmt/internal.hpp"
#include "core/os/os.hpp"
#include "core/unicode/utf8/utf8.hpp"

namespace core::fmt {
namespace {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bytes that end a run of literal text, as a list and as a table.
constexpr std::array<char, 3> LITERAL_ENDS = {'%', '{', '}'};
constexpr std::array<bool, 256> ENDS_LITERAL = [] {
  std::array<bool, 256> ends{};
  for (const char c : LITERAL_ENDS) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();

// A run of literal text longer than this is searched by memchr rather than byte by byte.
constexpr int64_t SHORT_RUN = 16;

// One run of the interpreter over a format string: the call's output and nesting, the argument
// cursor, and the directive last read.
class Interpreter {
 public:
  Interpreter(Output& output, std::string_view format, std::span<const Argument> args)
      : call_{.output = output}, format_(format), args_(args), arg_count_(std::ssize(args)) {}

  // Renders the whole format, then reports the arguments no directive used, then writes "\n"
  // when `newline` is set; leaves what the output received in `output`.
  void run(bool newline, Output& output) {
    hold_room(call_.output);
    int64_t i = 0;
    while (i < end()) {
      directive_ = {};  // also when text follows: the surplus report sees a fresh directive
      const int64_t literal = i;
      i = end_of_literal(i);
      if (i > literal)
        write(format_.substr(static_cast<size_t>(literal), static_cast<size_t>(i - literal)));
      if (i == end()) break;
      const char opening = at(i++);
      if (opening == '%') {
        i = percent_directive(i);
      } else if (opening == '}') {
        if (i < end() && at(i) == '}') ++i;
        write("}");
      } else if (i < end() && at(i) == '{') {
        ++i;
        write("{");
      } else {
        i = brace_directive(i);
      }
    }
    report_extra_arguments();
    if (newline) write("\n");
    settle(call_.output);
    output = call_.output;
  }

 private:
  int64_t end() const { return std::ssize(format_); }
  char at(int64_t i) const { return format_[static_cast<size_t>(i)]; }
  void write(std::string_view text) { write_text(call_, text); }

  // The offset of the first byte from `i` on that ends a run of literal text, or the end: byte by
  // byte through the short runs between directives, by memchr past them.
  int64_t end_of_literal(int64_t i) {
    const int64_t short_run_end = std::min(end(), i + SHORT_RUN);
    while (i < short_run_end && !ENDS_LITERAL[static_cast<unsigned char>(at(i))]) ++i;
    if (i < short_run_end || i == end()) return i;
    return std::min({next_byte(0, i), next_byte(1, i), next_byte(2, i)});
  }

  // The offset of the first LITERAL_ENDS[k] from `i` on, or the end. Where memchr found it is
  // kept for the runs after, so that the format is searched once for each of the three bytes.
  int64_t next_byte(size_t k, int64_t i) {
    int64_t& next = next_literal_ends_[k];
    if (next < i) {
      const void* found = i < end() ? std::memchr(format_.data() + i, LITERAL_ENDS[k],
                                                  static_cast<size_t>(end() - i))
                                    : nullptr;
      next = found != nullptr ? static_cast<const char*>(found) - format_.data() : end();
    }
    return next;
  }
  void mark(Marker kind) { write_marker(call_, kind); }

  // The directive after a "%" at `i`; returns where the format goes on (its end when it stopped).
  int64_t percent_directive(int64_t i) {
    i = parse_directive(i);
    if (directive_.verb == NO_VERB) return end();
    if (directive_.verb == '%') {
      write("%");
    } else {
      render_selected();
    }
    return i;
  }

  // The directive after a "{" at `i` that is no escape.
  int64_t brace_directive(int64_t i) {
    if (i < end() && at(i) != '}' && at(i) != ':') i = brace_index(i);
    directive_.verb = 'v';
    if (i < end() && at(i) == ':') {
      i = parse_directive(i + 1);
      if (directive_.verb == NO_VERB) return end();
    }
    if (i == end()) {
      mark(Marker::Missing_Close_Brace);
      return end();
    }
    const auto [close, size] = read_rune(i);
    if (close != '}') {
      mark(Marker::Missing_Close_Brace);
    } else {
      render_selected();
    }
    return i + size;
  }

  // "{n": the argument to render next, counted from 0.
  int64_t brace_index(int64_t i) {
    const Parsed_Int n = _parse_int(format_, i);
    if (n.ok) {
      index_seen_ = true;
      arg_index_ = n.value;
      return n.offset;
    }
    if (n.offset > i) {  // too many digits for 64 bits
      index_seen_ = true;
      directive_.bad_index = true;
      return n.offset;
    }
    const size_t stop =
        std::min(format_.find_first_of("}:", static_cast<size_t>(i)), format_.size());
    const std::string_view text =
        format_.substr(static_cast<size_t>(i), stop - static_cast<size_t>(i));
    write_marker(call_, Marker::Bad_Argument_Text, [&] { write(text); });
    return static_cast<int64_t>(stop);
  }

  // Reads one directive from `i`, just after its "%" or ":", into `directive_`: flags, an index, a
  // width, a precision, an index and the verb. Returns where it stopped; the verb is NO_VERB when
  // the format ends first. Writes the markers the directive earned, in the order they arose. The
  // cursor stays in a local, so that the common shapes ("%v", "%4d") cost a few tests.
  int64_t parse_directive(int64_t i) {
    const char* const text = format_.data();
    const int64_t n = end();
    Directive& directive = directive_;
    // The shapes nearly every directive has, "%v" and "%4d", read at once: a letter is no flag,
    // index, width or precision, and a digit other than "0" no flag.
    if (i < n && is_letter(text[i])) {
      directive.verb = static_cast<unsigned char>(text[i]);
      return i + 1;
    }
    if (i + 1 < n && text[i] >= '1' && text[i] <= '9' && is_letter(text[i + 1])) {
      directive.width_given = true;
      directive.width = text[i] - '0';
      directive.verb = static_cast<unsigned char>(text[i + 1]);
      return i + 2;
    }
    i = parse_flags(text, n, i, directive);
    bool prev_index = i < n && text[i] == '[' && take_arg_number(i, directive);
    if (i < n && text[i] == '*') {
      ++i;
      star_width(directive);
      prev_index = false;
    } else if (i < n && is_digit(text[i])) {
      set_width(directive, read_size(i));
      if (prev_index) directive.bad_index = true;  // "%[1]5d"
    }
    if (i < n && text[i] == '.') {
      ++i;
      if (prev_index) directive.bad_index = true;
      if (i < n && text[i] == '*') {
        ++i;
        star_precision(directive);
        prev_index = false;
      } else if (i < n && is_digit(text[i])) {  // "." alone: no precision
        set_precision(directive, read_size(i));
      }
    }
    if (!prev_index && i < n && text[i] == '[') take_arg_number(i, directive);
    if (directive.bad_width) [[unlikely]]
      mark(Marker::Bad_Width);
    if (directive.bad_precision) [[unlikely]]
      mark(Marker::Bad_Precision);
    if (i == n) [[unlikely]] {
      mark(Marker::No_Verb);
      directive.verb = NO_VERB;
      return i;
    }
    if (const auto byte = static_cast<unsigned char>(text[i]); byte < 0x80) [[likely]] {
      directive.verb = byte;
      ++i;
    } else {
      const auto [verb, size] = read_rune(i);
      directive.verb = verb;
      i += size;
    }
    return i;
  }

  // The flags from `i` into `directive`; returns the cursor after them.
  static int64_t parse_flags(const char* text, int64_t n, int64_t i, Directive& directive) {
    for (; i < n; ++i) {
      switch (text[i]) {
        case '+':
          directive.flag_plus = true;
          continue;
        case '-':
          directive.flag_minus = true;
          directive.flag_zero = false;
          continue;
        case ' ':
          directive.flag_blank = true;
          continue;
        case '#':
          directive.flag_sharp = true;
          continue;
        case '0':
          directive.flag_zero = !directive.flag_minus;
          continue;
        default:
          return i;
      }
    }
    return i;
  }

  // The run of digits at `i`, which advances past it, as a width or precision: any number above
  // MAX_WIDTH stands for one too large for 64 bits.
  uint64_t read_size(int64_t& i) const {
    const Parsed_Int n = _parse_int(format_, i);
    i = n.offset;
    return n.ok ? static_cast<uint64_t>(n.value) : MAX_WIDTH + 1;
  }

  // An explicit index "[n]" at `i`, which advances past what it consumes; true when it is valid.
  bool take_arg_number(int64_t& i, Directive& directive) {
    index_seen_ = true;
    const Arg_Number n = _arg_number(arg_index_, format_, i, arg_count_, &no_close_from_);
    arg_index_ = n.index;
    i = n.offset;
    if (!n.ok) directive.bad_index = true;
    return n.ok;
  }

  // "*": the width is the next argument; a negative one pads on the right.
  void star_width(Directive& directive) {
    const Int_From_Arg w = take_int_argument();
    if (w.ok && w.value < 0) {
      directive.flag_minus = true;
      directive.flag_zero = false;
    }
    const uint64_t magnitude =
        w.value < 0 ? 0 - static_cast<uint64_t>(w.value) : static_cast<uint64_t>(w.value);
    set_width(directive, w.ok ? magnitude : MAX_WIDTH + 1);
  }

  void star_precision(Directive& directive) {
    const Int_From_Arg p = take_int_argument();
    set_precision(directive, p.ok && p.value >= 0 ? static_cast<uint64_t>(p.value) : MAX_WIDTH + 1);
  }

  Int_From_Arg take_int_argument() {
    const Int_From_Arg n = int_from_arg(args_, arg_index_);
    arg_index_ = n.next_index;
    return n;
  }

  // A width or precision above MAX_WIDTH is bad.
  static void set_width(Directive& directive, uint64_t width) {
    directive.bad_width = width > MAX_WIDTH;
    directive.width_given = !directive.bad_width;
    directive.width = directive.width_given ? static_cast<int64_t>(width) : 0;
  }

  static void set_precision(Directive& directive, uint64_t precision) {
    directive.bad_precision = precision > MAX_WIDTH;
    directive.precision_given = !directive.bad_precision;
    directive.precision = directive.precision_given ? static_cast<int64_t>(precision) : 0;
  }

  struct Rune_At {
    char32_t rune;
    int64_t size;
  };

  // The verb at `i`: one UTF-8 character; a byte that begins none reads as U+FFFD.
  Rune_At read_rune(int64_t i) const {
    if (const auto byte = static_cast<unsigned char>(at(i)); byte < 0x80) return {byte, 1};
    const auto [rune, size] = utf8::decode_rune(format_.substr(static_cast<size_t>(i)));
    return {rune, size};
  }

  // The next argument with the directive's verb, or the marker for its absence.
  void render_selected() {
    if (directive_.bad_index) {
      mark(Marker::Bad_Argument_Number);
    } else if (arg_index_ >= arg_count_) {
      mark(Marker::Missing_Argument);
    } else {
      fmt_arg(call_, directive_, args_[static_cast<size_t>(arg_index_++)], directive_.verb);
    }
  }

  // With the last directive's settings, so its flags and width apply here too.
  void report_extra_arguments() {
    if (index_seen_ || arg_index_ >= arg_count_) return;
    write_marker(call_, Marker::Extra_Arguments, [&] {
      for (int64_t k = arg_index_; k < arg_count_; ++k) {
        if (k > arg_index_) write(", ");
        fmt_arg(call_, directive_, args_[static_cast<size_t>(k)], 'v');
      }
    });
  }

  Call call_;
  std::string_view format_;
  std::span<const Argument> args_;
  int64_t arg_count_;
  int64_t arg_index_ = 0;
  bool index_seen_ = false;            // an explicit argument index appeared earlier in this call
  int64_t no_close_from_ = INT64_MAX;  // the format holds no "]" from here on
  std::array<int64_t, 3> next_literal_ends_ = {-1, -1, -1};  // see next_byte
  Directive directive_;
};

}  // namespace

[[gnu::flatten]] void interpret(Output& output, std::string_view format,
                                std::span<const Argument> args, bool newline) noexcept {
  Interpreter{output, format, args}.run(newline, output);
}

[[gnu::noinline]] void write_past_room(Output& out, std::string_view text) noexcept {
  settle(out);
  io::write(out.sink, std::as_bytes(std::span{text.data(), text.size()}), &out.bytes_written);
  hold_room(out);
}

void settle(Output& out) noexcept {
  if (out.next != out.held) {
    const int64_t n = out.next - out.held;
    out.room.commit(out.room.data, n);
    out.bytes_written += n;
  }
  out.held = out.next = nullptr;
  out.left = -1;
}

void hold_room(Output& out) noexcept {
  if (out.room.reserve == nullptr) return;
  if (const std::span<std::byte> room = out.room.reserve(out.room.data, 1); !room.empty()) {
    out.held = out.next = room.data();
    out.left = std::ssize(room);
  }
}

std::string_view marker_opening(Marker kind) noexcept {
  switch (kind) {
    case Marker::No_Verb:
      return "%!(NO VERB)";
    case Marker::Bad_Width:
      return "%!(BAD WIDTH)";
    case Marker::Bad_Precision:
      return "%!(BAD PRECISION)";
    case Marker::Bad_Argument_Number:
      return "%!(BAD ARGUMENT NUMBER)";
    case Marker::Missing_Argument:
      return "%!(MISSING ARGUMENT)";
    case Marker::Missing_Close_Brace:
      return "%!(MISSING CLOSE BRACE)";
    case Marker::Nested_Too_Deep:
      return "%!(NESTED TOO DEEP)";
    case Marker::Bad_Argument_Text:
      return "%!(BAD ARGUMENT NUMBER ";
    case Marker::Extra_Arguments:
      return "%!(EXTRA ";
    case Marker::Bad_Enum_Value:
      return "%!(BAD ENUM VALUE=";
    case Marker::Bad_Verb:
      return "%!";
  }
  return "%!";
}

Arg_Number _arg_number(int64_t arg_index, std::string_view format, int64_t offset,
                       int64_t arg_count, int64_t* no_close_from) noexcept {
  if (offset >= std::ssize(format) || format[static_cast<size_t>(offset)] != '[') {
    return {arg_index, offset, false};
  }
  const std::string_view rest = format.substr(static_cast<size_t>(offset));
  const Parsed_Int n = _parse_int(rest, 1);
  size_t close = std::string_view::npos;
  if (rest.size() >= 3 && (no_close_from == nullptr || offset + 1 < *no_close_from)) {
    // Digits are no "]": a "]" just after them is the first, found without a search.
    const auto after_digits = static_cast<size_t>(n.offset);
    close =
        after_digits < rest.size() && rest[after_digits] == ']' ? after_digits : rest.find(']', 1);
    if (close == std::string_view::npos && no_close_from != nullptr) *no_close_from = offset + 1;
  }
  if (close == std::string_view::npos) return {arg_index, offset + 1, false};
  const int64_t after = offset + static_cast<int64_t>(close) + 1;
  if (n.ok && n.offset == static_cast<int64_t>(close) && n.value >= 1 && n.value <= arg_count) {
    return {n.value - 1, after, true};
  }
  return {arg_index, after, false};
}

int64_t wprintf(io::Stream stream, std::string_view format, std::span<const Argument> args,
                bool flush, bool newline) noexcept {
  Output output{.sink = stream};
  interpret(output, format, args, newline);
  if (flush) io::flush(stream);
  return output.bytes_written;
}

int64_t vfprintf(int32_t fd, std::string_view format, std::span<const Argument> args, bool flush,
                 bool newline) noexcept {
  std::array<std::byte, 1024> buffer;  // never read before it is written
  bufio::Buffered_Writer writer;
  bufio::writer_init_with_buf(writer, os::stream_from_handle(fd), buffer);
  Output output{bufio::writer_to_writer(writer), bufio::writer_to_reserver(writer)};
  interpret(output, format, args, newline);
  if (flush) io::flush(output.sink);
  bufio::writer_flush(writer);
  return output.bytes_written;
}

std::string_view vsbprintf(strings::String_Builder& b, std::string_view format,
                           std::span<const Argument> args, bool newline) noexcept {
  Output output{strings::to_writer(b), strings::to_reserver(b)};
  interpret(output, format, args, newline);  // not flushed: the builder's Flush does nothing
  return strings::to_string(b);
}

std::string_view vtprintf(std::string_view format, std::span<const Argument> args,
                          bool newline) noexcept {
  strings::String_Builder b;
  strings::builder_init_none(b, base::runtime::context().temp_allocator);
  return vsbprintf(b, format, args, newline);
}

}  // namespace core::fmt
