#include "core/fmt/fmt.hpp"

#include <array>
#include <atomic>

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

// Stands for the verb of a directive that the format ends before; no character decodes to it.
constexpr char32_t NO_VERB = 0xFFFFFFFF;

// The bytes that end a run of literal text.
constexpr std::array<bool, 256> ENDS_LITERAL = [] {
  std::array<bool, 256> ends{};
  ends['%'] = ends['{'] = ends['}'] = true;
  return ends;
}();

constexpr bool ends_literal(char c) {
  return ENDS_LITERAL[static_cast<unsigned char>(c)];
}

// One run of the interpreter over a format string: a cursor `i_` into the format, the next
// argument, and the Format_State of the current directive.
class Interpreter {
 public:
  Interpreter(Format_Output& output, std::string_view format, std::span<const Argument> args)
      : format_(format), args_(args), arg_count_(std::ssize(args)), state_{.output = &output} {}

  // Renders the whole format, then reports the arguments no directive used, then writes "\n"
  // when `newline` is set. The literal runs are found from a local cursor: the renderings see
  // the interpreter's state, so a member would be reloaded after each of their calls.
  void run(bool newline) {
    const char* const first = format_.data();
    const char* const last = first + format_.size();
    const char* p = first;
    while (p != last) {
      start_directive();  // also when text follows: the surplus report sees a fresh state
      const char* const literal = p;
      while (p != last && !ends_literal(*p)) ++p;
      if (p != literal) write({literal, static_cast<size_t>(p - literal)});
      if (p == last) break;
      if (*p == '%') {
        if (const Common_Directive common = read_common_directive(p + 1, last); common.next) {
          p = common.next;
          render_selected(common.verb);
          continue;
        }
      }
      i_ = p - first + 1;
      directive(*p);
      if (stopped_) break;
      p = first + i_;
    }
    report_extra_arguments();
    if (newline) write("\n");
  }

 private:
  int64_t end() const { return std::ssize(format_); }
  // The byte at the cursor; 0 at the end, which no test below looks for.
  char peek() const { return i_ < end() ? format_[static_cast<size_t>(i_)] : '\0'; }
  bool at(char c) const { return peek() == c; }
  bool skip_if(char c) {
    if (!at(c)) return false;
    ++i_;
    return true;
  }
  void write(std::string_view text) { write_text(state_, text); }
  void mark(Marker kind) { write_marker(state_, kind); }

  // Clears what a directive asks for; the renderings restore the rest of the state themselves.
  void start_directive() {
    state_.flag_minus = state_.flag_plus = state_.flag_blank = state_.flag_zero = false;
    state_.flag_sharp = state_.width_given = state_.precision_given = false;
    state_.width = state_.precision = 0;
    index_valid_ = true;
  }

  // The directive that `c`, just before the cursor, opens: "%", "}" or "{".
  void directive(char c) {
    if (c == '%') {
      percent_directive();
    } else if (c == '}') {
      skip_if('}');
      write("}");
    } else if (skip_if('{')) {
      write("{");
    } else {
      brace_directive();
    }
  }

  void percent_directive() {
    const char32_t verb = parse_directive();
    if (verb == NO_VERB) return;
    if (verb == '%') {
      write("%");
    } else {
      render_selected(verb);
    }
  }

  void brace_directive() {
    if (i_ < end() && !at('}') && !at(':')) brace_index();
    char32_t verb = 'v';
    if (skip_if(':')) {
      verb = parse_directive();
      if (verb == NO_VERB) return;
    }
    if (i_ == end()) {
      mark(Marker::Missing_Close_Brace);
      stopped_ = true;
      return;
    }
    if (read_rune() != '}') {
      mark(Marker::Missing_Close_Brace);
      return;
    }
    render_selected(verb);
  }

  // "{n": the argument to render next, counted from 0.
  void brace_index() {
    const Parsed_Int n = _parse_int(format_, i_);
    if (n.ok) {
      index_seen_ = true;
      arg_index_ = n.value;
      i_ = n.offset;
    } else if (n.offset > i_) {  // too many digits for 64 bits
      index_seen_ = true;
      index_valid_ = false;
      i_ = n.offset;
    } else {
      const size_t stop =
          std::min(format_.find_first_of("}:", static_cast<size_t>(i_)), format_.size());
      const std::string_view text =
          format_.substr(static_cast<size_t>(i_), stop - static_cast<size_t>(i_));
      write_marker(state_, Marker::Bad_Argument_Text, [&] { write(text); });
      i_ = static_cast<int64_t>(stop);
    }
  }

  // Flags, index, width, precision, index and verb of a directive; NO_VERB, after writing
  // "%!(NO VERB)" and stopping, when the format ends first. The cursor stays in a local: the
  // stores into the state would otherwise make the compiler load the member again for each byte.
  [[gnu::always_inline]] char32_t parse_directive() {
    const char* const text = format_.data();
    const int64_t n = end();
    int64_t i = parse_flags(text, n, i_);
    bool prev_index = false;
    if (i < n && text[i] == '[') prev_index = take_arg_number(i);
    if (i < n && text[i] == '*') {
      ++i;
      star_width();
      prev_index = false;
    } else if (i < n && is_digit(text[i])) {
      set_width(read_size(text, n, i));
      // "%[1]5d" is ambiguous: the index must follow the width.
      if (prev_index) index_valid_ = false;
    }
    if (i < n && text[i] == '.') {
      ++i;
      if (prev_index) index_valid_ = false;
      if (i < n && text[i] == '*') {
        ++i;
        star_precision();
        prev_index = false;
      } else if (i < n && is_digit(text[i])) {  // "." alone: no precision
        set_precision(read_size(text, n, i));
      }
    }
    if (!prev_index && i < n && text[i] == '[') take_arg_number(i);
    if (i == n) {
      i_ = i;
      mark(Marker::No_Verb);
      stopped_ = true;
      return NO_VERB;
    }
    i_ = i;
    return read_rune();
  }

  struct Common_Directive {
    const char* next;  // after the directive; nullptr when it has another shape
    char32_t verb;
  };

  // The shapes nearly every "%" directive has, "%v" and "%4d" (no flags, at most one digit of
  // width, an ASCII letter as the verb), read from `text`, just after the "%", as parse_directive
  // would read them; nothing is read from a directive of any other shape. In the loop, with its
  // cursor: a directive of these shapes costs no trip through the interpreter's members.
  Common_Directive read_common_directive(const char* text, const char* last) {
    if (text != last && is_letter(text[0])) return {text + 1, static_cast<unsigned char>(text[0])};
    if (last - text >= 2 && text[0] >= '1' && text[0] <= '9' && is_letter(text[1])) {
      state_.width_given = true;
      state_.width = text[0] - '0';
      return {text + 2, static_cast<unsigned char>(text[1])};
    }
    return {nullptr, NO_VERB};
  }

  // The flags from `i`; returns the cursor after them.
  int64_t parse_flags(const char* text, int64_t n, int64_t i) {
    for (; i < n; ++i) {
      switch (text[i]) {
        case '+':
          state_.flag_plus = true;
          continue;
        case '-':
          state_.flag_minus = true;
          state_.flag_zero = false;
          continue;
        case ' ':
          state_.flag_blank = true;
          continue;
        case '#':
          state_.flag_sharp = true;
          continue;
        case '0':
          state_.flag_zero = !state_.flag_minus;
          continue;
        default:
          break;
      }
      break;
    }
    return i;
  }

  // The run of digits at `i`, which advances past it, as a width or precision: the number, or
  // any number above MAX_WIDTH when it is larger (however many digits follow).
  // The first byte is a digit: the caller has looked.
  static uint64_t read_size(const char* text, int64_t n, int64_t& i) {
    auto value = static_cast<uint64_t>(text[i++] - '0');
    for (; i < n && is_digit(text[i]); ++i) {
      if (value <= MAX_WIDTH) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return value;
  }

  // An explicit index "[n]" at `i`, which advances past what it consumes; true when it is valid.
  bool take_arg_number(int64_t& i) {
    index_seen_ = true;
    const Arg_Number n = _arg_number(arg_index_, format_, i, arg_count_, &no_close_from_);
    arg_index_ = n.index;
    i = n.offset;
    if (!n.ok) index_valid_ = false;
    return n.ok;
  }

  // "*": the width is the next argument; a negative one pads on the right.
  void star_width() {
    const Int_From_Arg w = take_int_argument();
    if (w.ok && w.value < 0) {
      state_.flag_minus = true;
      state_.flag_zero = false;
    }
    const uint64_t magnitude =
        w.value < 0 ? 0 - static_cast<uint64_t>(w.value) : static_cast<uint64_t>(w.value);
    set_width(w.ok ? magnitude : MAX_WIDTH + 1);
  }

  void star_precision() {
    const Int_From_Arg p = take_int_argument();
    set_precision(p.ok && p.value >= 0 ? static_cast<uint64_t>(p.value) : MAX_WIDTH + 1);
  }

  Int_From_Arg take_int_argument() {
    const Int_From_Arg n = int_from_arg(args_, arg_index_);
    arg_index_ = n.next_index;
    return n;
  }

  // A width or precision above MAX_WIDTH is bad.
  void set_width(uint64_t width) {
    if (width > MAX_WIDTH) {
      mark(Marker::Bad_Width);
      return;
    }
    state_.width_given = true;
    state_.width = static_cast<int64_t>(width);
  }

  void set_precision(uint64_t precision) {
    if (precision > MAX_WIDTH) {
      mark(Marker::Bad_Precision);
      return;
    }
    state_.precision_given = true;
    state_.precision = static_cast<int64_t>(precision);
  }

  // The verb: one UTF-8 character; a byte that begins none reads as U+FFFD.
  char32_t read_rune() {
    if (const auto byte = static_cast<unsigned char>(peek()); byte < 0x80) {
      ++i_;
      return byte;
    }
    const auto [rune, size] = utf8::decode_rune(format_.substr(static_cast<size_t>(i_)));
    i_ += size;
    return rune;
  }

  // The next argument with `verb`, or the marker for its absence. Inline: a call would save and
  // restore the loop's registers for each directive.
  [[gnu::always_inline]] void render_selected(char32_t verb) {
    if (!index_valid_) {
      mark(Marker::Bad_Argument_Number);
    } else if (arg_index_ >= arg_count_) {
      mark(Marker::Missing_Argument);
    } else {
      render_argument(state_, args_[static_cast<size_t>(arg_index_++)], verb);
    }
  }

  // With the state the last directive left, so its flags and width apply here too.
  void report_extra_arguments() {
    if (index_seen_ || arg_index_ >= arg_count_) return;
    write_marker(state_, Marker::Extra_Arguments, [&] {
      for (int64_t k = arg_index_; k < arg_count_; ++k) {
        if (k > arg_index_) write(", ");
        fmt_arg(state_, args_[static_cast<size_t>(k)], 'v');
      }
    });
  }

  std::string_view format_;
  std::span<const Argument> args_;
  int64_t arg_count_;
  int64_t i_ = 0;
  int64_t arg_index_ = 0;
  bool index_seen_ = false;  // an explicit argument index appeared earlier in this call
  bool stopped_ = false;
  int64_t no_close_from_ = INT64_MAX;  // the format holds no "]" from here on
  // The directive being read: its state, and whether its explicit index is usable.
  Format_State state_;
  bool index_valid_ = true;
};

// Off only while tests compare the two roads; read by every call, on any thread.
std::atomic<bool> shortcuts_on = true;

void interpret(Format_Output& output, std::string_view format, std::span<const Argument> args,
               bool newline) {
  Interpreter{output, format, args}.run(newline);
}

}  // namespace

void open_window(Format_Output& out) noexcept {
  std::span<std::byte> room;
  if (strings::String_Builder* const b = out.builder) {
    room = {b->bytes + b->length, static_cast<size_t>(b->capacity - b->length)};
  } else if (bufio::Buffered_Writer* const w = out.buffered_writer;
             w != nullptr && w->last_error == io::Stream_Error::None) {
    room = w->buffer.subspan(static_cast<size_t>(w->buffered));
  }
  out.next = out.opened_at = room.data();
  out.limit = room.data() + room.size();
}

void close_window(Format_Output& out) noexcept {
  if (const int64_t taken = out.next - out.opened_at; taken > 0) {
    if (out.builder != nullptr) {
      out.builder->length += taken;
    } else {
      out.buffered_writer->buffered += taken;
    }
    out.bytes_written += taken;
  }
  out.next = out.limit = out.opened_at = nullptr;
}

void detail::write_through(Format_Output& out, std::string_view text) noexcept {
  close_window(out);
  const auto bytes = std::as_bytes(std::span{text.data(), text.size()});
  if (out.builder != nullptr) {
    out.bytes_written += strings::write_bytes(*out.builder, bytes);
  } else if (out.buffered_writer != nullptr) {
    out.bytes_written += bufio::writer_write(*out.buffered_writer, bytes).n;
  } else {
    io::write(out.sink, bytes, &out.bytes_written);
    return;
  }
  open_window(out);
}

void use_shortcuts(bool on) noexcept {
  shortcuts_on.store(on, std::memory_order_relaxed);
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

Parsed_Int _parse_int(std::string_view text, int64_t offset) noexcept {
  constexpr uint64_t LAST_SAFE = (UINT64_MAX - 9) / 10;  // value * 10 + 9 still fits
  uint64_t value = 0;
  bool fits = true;
  int64_t i = offset;
  for (; i < std::ssize(text) && is_digit(text[static_cast<size_t>(i)]); ++i) {
    fits = fits && value <= LAST_SAFE;
    if (fits) value = value * 10 + static_cast<uint64_t>(text[static_cast<size_t>(i)] - '0');
  }
  fits = fits && value <= INT64_MAX;
  return {fits ? static_cast<int64_t>(value) : 0, i, fits && i > offset};
}

Arg_Number _arg_number(int64_t arg_index, std::string_view format, int64_t offset,
                       int64_t arg_count, int64_t* no_close_from) noexcept {
  if (offset >= std::ssize(format) || format[static_cast<size_t>(offset)] != '[') {
    return {arg_index, offset, false};
  }
  const std::string_view rest = format.substr(static_cast<size_t>(offset));
  size_t close = std::string_view::npos;
  if (rest.size() >= 3 && (no_close_from == nullptr || offset + 1 < *no_close_from)) {
    close = rest.find(']', 1);
    if (close == std::string_view::npos && no_close_from != nullptr) *no_close_from = offset + 1;
  }
  if (close == std::string_view::npos) return {arg_index, offset + 1, false};
  const Parsed_Int n = _parse_int(rest, 1);
  const int64_t after = offset + static_cast<int64_t>(close) + 1;
  if (n.ok && n.offset == static_cast<int64_t>(close) && n.value >= 1 && n.value <= arg_count) {
    return {n.value - 1, after, true};
  }
  return {arg_index, after, false};
}

int64_t wprintf(io::Stream stream, std::string_view format, std::span<const Argument> args,
                bool flush, bool newline) noexcept {
  Format_Output output{stream};
  interpret(output, format, args, newline);
  if (flush) io::flush(stream);
  return output.bytes_written;
}

int64_t wprintf_buffered(bufio::Buffered_Writer& w, std::string_view format,
                         std::span<const Argument> args, bool flush, bool newline) noexcept {
  Format_Output output{bufio::writer_to_writer(w)};
  if (shortcuts_on.load(std::memory_order_relaxed)) output.buffered_writer = &w;
  open_window(output);
  interpret(output, format, args, newline);
  close_window(output);
  if (flush) io::flush(output.sink);
  return output.bytes_written;
}

int64_t vfprintf(int32_t fd, std::string_view format, std::span<const Argument> args, bool flush,
                 bool newline) noexcept {
  std::array<std::byte, 1024> buffer;  // never read before it is written
  bufio::Buffered_Writer writer;
  bufio::writer_init_with_buf(writer, os::stream_from_handle(fd), buffer);
  const int64_t n = wprintf_buffered(writer, format, args, flush, newline);
  bufio::writer_flush(writer);
  return n;
}

std::string_view vsbprintf(strings::String_Builder& b, std::string_view format,
                           std::span<const Argument> args, bool newline) noexcept {
  Format_Output output{strings::to_writer(b)};
  if (shortcuts_on.load(std::memory_order_relaxed)) {
    // The builder's Flush does nothing; the shortcut does not ask for it.
    output.builder = &b;
    open_window(output);
    interpret(output, format, args, newline);
    close_window(output);
  } else {
    interpret(output, format, args, newline);
    io::flush(output.sink);
  }
  return strings::to_string(b);
}

std::string_view vtprintf(std::string_view format, std::span<const Argument> args,
                          bool newline) noexcept {
  strings::String_Builder b;
  strings::builder_init_none(b, base::runtime::context().temp_allocator);
  return vsbprintf(b, format, args, newline);
}

}  // namespace core::fmt
