#include "core/fmt/fmt.hpp"

#include <array>

#include "core/bufio/bufio.hpp"
#include "core/fmt/internal.hpp"
#include "core/os/os.hpp"
#include "core/unicode/utf8/utf8.hpp"

namespace core::fmt {
namespace {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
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

struct Plain_Directive {
  char verb;  // 0: not a plain directive
  bool width_given;
  int64_t width;
  int64_t end;  // just after the verb
};

// "%d" and "%v", bare or with a width of up to three digits, the directives of nearly every
// call, read from `text` just after the "%" at `at`, up to `end`. Not plain (verb 0) for any
// other directive. Inlined into each of its callers, whose loops it is part of.
[[gnu::always_inline]] inline Plain_Directive parse_plain(const char* text, int64_t at,
                                                          int64_t end) {
  constexpr int64_t MAX_PLAIN_WIDTH_DIGITS = 3;  // far below MAX_WIDTH
  if (at < end && text[at] == '0') return {};    // a flag
  int64_t j = at;
  int64_t width = 0;
  for (; j < end && is_digit(text[j]); ++j) {
    if (j - at == MAX_PLAIN_WIDTH_DIGITS) return {};
    width = width * 10 + (text[j] - '0');
  }
  if (j == end || (text[j] != 'd' && text[j] != 'v')) return {};
  return {text[j], j > at, width, j + 1};
}

// The plain directive `d` of `arg` written at `to`, where `room` bytes are free, as fmt_value
// would write it: the bytes written, or 0, with nothing written, when `arg` is not an integer
// the directive renders as plain decimals or the bytes do not fit.
[[gnu::always_inline]] inline int64_t write_plain(char* to, int64_t room, Argument arg,
                                                  const Plain_Directive& d) {
  const auto [value, found] = plain_integer(arg, d.verb);
  if (!found) return 0;
  return write_zero_filled_decimal(to, room, value, d.width);
}

// One run of the interpreter over a format string: a cursor `i` into the format, the next
// argument, and the Format_State of the current directive.
class Interpreter {
 public:
  Interpreter(io::Stream sink, std::string_view format, std::span<const Argument> args)
      : format_(format), args_(args), arg_count_(std::ssize(args)) {
    state_.sink = sink;
    state_.output = &output_;
  }

  // Renders the whole format, then reports the arguments no directive used, then writes "\n"
  // when `newline` is set. The text may still be in the state's output buffer.
  Format_State& run(bool newline) {
    while (i_ < end() && !stopped_) {
      take_plain_run();
      if (i_ == end()) break;
      reset_state();
      if (!copy_literal()) break;
      const char c = format_[static_cast<size_t>(i_++)];
      touched_ = Touched::Everything;
      if (c == '%') {
        percent_directive();
      } else if (c == '}') {
        skip_if('}');
        write("}");
      } else if (c == '{' && skip_if('{')) {
        write("{");
      } else {
        brace_directive();
      }
    }
    report_extra_arguments();
    if (newline) write("\n");
    return state_;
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

  // Everything but index_seen and bytes_written starts afresh with each directive; only what the
  // last directive may have changed is put back.
  void reset_state() {
    switch (touched_) {
      case Touched::Nothing:
        break;
      case Touched::Width:
        state_.width_given = false;
        state_.width = 0;
        state_.current_arg = {};
        break;
      case Touched::Everything:
        state_ = Format_State{.index_seen = state_.index_seen,
                              .sink = state_.sink,
                              .bytes_written = state_.bytes_written,
                              .output = state_.output};
        break;
    }
    touched_ = Touched::Nothing;
  }

  // Writes the literal text up to the next "%", "{" or "}" in one piece; false at the end.
  bool copy_literal() {
    int64_t j = i_;
    while (j < end() && !ends_literal(format_[static_cast<size_t>(j)])) ++j;
    if (j > i_) write(format_.substr(static_cast<size_t>(i_), static_cast<size_t>(j - i_)));
    i_ = j;
    return j < end();
  }

  void percent_directive() {
    if (take_plain_directive()) return;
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
      write("%!(MISSING CLOSE BRACE)");
      stopped_ = true;
      return;
    }
    if (read_rune() != '}') {
      write("%!(MISSING CLOSE BRACE)");
      return;
    }
    render_selected(verb);
  }

  // "{n": the argument to render next, counted from 0.
  void brace_index() {
    const Parsed_Int n = _parse_int(format_, i_);
    if (n.ok) {
      state_.index_seen = true;
      arg_index_ = n.value;
      i_ = n.offset;
    } else if (n.offset > i_) {  // too many digits for 64 bits
      state_.index_seen = true;
      state_.index_valid = false;
      i_ = n.offset;
    } else {
      const size_t stop =
          std::min(format_.find_first_of("}:", static_cast<size_t>(i_)), format_.size());
      write("%!(BAD ARGUMENT NUMBER ");
      write(format_.substr(static_cast<size_t>(i_), stop - static_cast<size_t>(i_)));
      write(")");
      i_ = static_cast<int64_t>(stop);
    }
  }

  // The main loop while it meets only literal text and plain directives of integers: the whole
  // of nearly every format. Starts before the end; stops at the end, or with the cursor at the
  // first piece it leaves to the general loop. Out of line, and with pointers in locals rather
  // than members and indices, so that its loop keeps them all in registers: a store of a
  // character may alias any member, which would then be loaded again for every byte.
  [[gnu::noinline]] void take_plain_run() {
    const char* const text = format_.data();
    const char* const end = text + format_.size();
    const char* p = text + i_;
    const Argument* const args_end = args_.data() + args_.size();
    // An explicit index may have moved the next argument far past the end.
    const Argument* const first_arg =
        arg_index_ < arg_count_ ? args_.data() + arg_index_ : args_end;
    const Argument* arg = first_arg;
    char* to = output_.bytes.data() + output_.used;
    char* const out_end = output_.bytes.data() + Output_Buffer::CAPACITY;
    // A literal run that starts before `stops_end`, just after the last byte that ends a run,
    // is stopped by such a byte and needs no test of the end; the text from there on is copied
    // whole.
    const char* stops_end = end;
    while (stops_end > p && !ends_literal(stops_end[-1])) --stops_end;
    reset_state();
    for (;;) {
      // Literal text is copied as it is scanned, while the rest of the format fits the buffer.
      if (end - p > out_end - to) break;
      if (p >= stops_end) {
        std::memcpy(to, p, static_cast<size_t>(end - p));
        to += end - p;
        p = end;
        break;
      }
      for (; !ends_literal(*p); ++p) *to++ = *p;
      if (*p != '%' || arg == args_end) break;
      const Plain_Directive d = parse_plain(p, 1, end - p);
      if (d.verb == 0) break;
      const int64_t size = write_plain(to, out_end - to, *arg, d);
      if (size == 0) break;
      to += size;
      ++arg;
      p += d.end;
      // A plain directive that ends the format leaves its state for the surplus report; any
      // other end leaves the state as the reset above made it, or to the general loop's reset.
      if (p == end) {
        state_.width_given = d.width_given;
        state_.width = d.width;
        state_.current_arg = arg[-1];
        touched_ = Touched::Width;
        break;
      }
    }
    output_.used = to - output_.bytes.data();
    arg_index_ += arg - first_arg;
    i_ = p - text;
  }

  // A plain directive of any argument: what parse_directive and render_selected would do,
  // without the general parse. False, with nothing consumed, for any other directive.
  bool take_plain_directive() {
    const Plain_Directive d = parse_plain(format_.data(), i_, end());
    if (d.verb == 0 || arg_index_ >= arg_count_) return false;
    state_.width_given = d.width_given;
    state_.width = d.width;
    i_ = d.end;
    fmt_arg(state_, args_[static_cast<size_t>(arg_index_++)], static_cast<char32_t>(d.verb));
    return true;
  }

  // Flags, index, width, precision, index and verb of a directive; NO_VERB, after writing
  // "%!(NO VERB)" and stopping, when the format ends first.
  char32_t parse_directive() {
    parse_flags();
    bool prev_index = at('[') && take_arg_number();
    parse_width(prev_index);
    if (skip_if('.')) parse_precision(prev_index);
    if (!prev_index && at('[')) take_arg_number();
    if (i_ == end()) {
      write("%!(NO VERB)");
      stopped_ = true;
      return NO_VERB;
    }
    return read_rune();
  }

  void parse_flags() {
    for (;; ++i_) {
      switch (peek()) {
        case '+':
          state_.flag_plus = true;
          break;
        case '-':
          state_.flag_minus = true;
          state_.flag_zero = false;
          break;
        case ' ':
          state_.flag_blank = true;
          break;
        case '#':
          state_.flag_sharp = true;
          break;
        case '0':
          state_.flag_zero = !state_.flag_minus;
          break;
        default:
          return;
      }
    }
  }

  bool take_arg_number() {
    const Arg_Number n = _arg_number(state_, arg_index_, format_, i_, arg_count_);
    arg_index_ = n.index;
    i_ = n.offset;
    return n.ok;
  }

  void parse_width(bool& prev_index) {
    if (skip_if('*')) {
      const Int_From_Arg w = take_int_argument();
      if (w.ok && w.value < 0) {
        state_.flag_minus = true;
        state_.flag_zero = false;
      }
      set_width(w.ok, w.value < 0 ? 0 - static_cast<uint64_t>(w.value) : w.value);
      prev_index = false;
      return;
    }
    if (!is_digit(peek())) return;
    const Parsed_Int digits = _parse_int(format_, i_);
    i_ = digits.offset;
    set_width(digits.ok, static_cast<uint64_t>(digits.value));
    // "%[1]5d" is ambiguous: the index must follow the width.
    if (prev_index) state_.index_valid = false;
  }

  void parse_precision(bool& prev_index) {
    if (prev_index) state_.index_valid = false;
    if (skip_if('*')) {
      const Int_From_Arg p = take_int_argument();
      set_precision(p.ok && p.value >= 0, static_cast<uint64_t>(p.value));
      prev_index = false;
      return;
    }
    if (!is_digit(peek())) return;  // "." alone: no precision
    const Parsed_Int digits = _parse_int(format_, i_);
    i_ = digits.offset;
    set_precision(digits.ok, static_cast<uint64_t>(digits.value));
  }

  Int_From_Arg take_int_argument() {
    const Int_From_Arg n = int_from_arg(args_, arg_index_);
    arg_index_ = n.next_index;
    return n;
  }

  void set_width(bool ok, uint64_t width) {
    if (!ok || width > MAX_WIDTH) {
      write("%!(BAD WIDTH)");
      return;
    }
    state_.width_given = true;
    state_.width = static_cast<int64_t>(width);
  }

  void set_precision(bool ok, uint64_t precision) {
    if (!ok || precision > MAX_WIDTH) {
      write("%!(BAD PRECISION)");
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

  void render_selected(char32_t verb) {
    if (!state_.index_valid) {
      write("%!(BAD ARGUMENT NUMBER)");
    } else if (arg_index_ >= arg_count_) {
      write("%!(MISSING ARGUMENT)");
    } else {
      fmt_arg(state_, args_[static_cast<size_t>(arg_index_++)], verb);
    }
  }

  // With the state the last directive left, so its flags and width apply here too.
  void report_extra_arguments() {
    if (state_.index_seen || arg_index_ >= arg_count_) return;
    write("%!(EXTRA ");
    for (int64_t k = arg_index_; k < arg_count_; ++k) {
      if (k > arg_index_) write(", ");
      fmt_arg(state_, args_[static_cast<size_t>(k)], 'v');
    }
    write(")");
  }

  std::string_view format_;
  std::span<const Argument> args_;
  int64_t arg_count_;
  int64_t i_ = 0;
  int64_t arg_index_ = 0;
  bool stopped_ = false;
  // What the last piece of the format may have changed in the state: a plain integer directive
  // sets only the width and the current argument.
  enum class Touched : uint8_t { Nothing, Width, Everything };
  Touched touched_ = Touched::Nothing;
  Output_Buffer output_;
  Format_State state_;
};

}  // namespace

Arg_Number _arg_number(Format_State& state, int64_t arg_index, std::string_view format,
                       int64_t offset, int64_t arg_count) noexcept {
  if (offset >= std::ssize(format) || format[static_cast<size_t>(offset)] != '[') {
    return {arg_index, offset, false};
  }
  state.index_seen = true;
  const std::string_view rest = format.substr(static_cast<size_t>(offset));
  const size_t close = rest.size() < 3 ? std::string_view::npos : rest.find(']', 1);
  if (close == std::string_view::npos) {
    state.index_valid = false;
    return {arg_index, offset + 1, false};
  }
  const Parsed_Int n = _parse_int(rest, 1);
  const int64_t after = offset + static_cast<int64_t>(close) + 1;
  if (n.ok && n.offset == static_cast<int64_t>(close) && n.value >= 1 && n.value <= arg_count) {
    return {n.value - 1, after, true};
  }
  state.index_valid = false;
  return {arg_index, after, false};
}

int64_t wprintf(io::Stream stream, std::string_view format, std::span<const Argument> args,
                bool flush, bool newline) noexcept {
  Interpreter interpreter{stream, format, args};
  Format_State& state = interpreter.run(newline);
  flush_output(state);
  if (flush) io::flush(stream);
  return state.bytes_written;
}

int64_t vfprintf(int32_t fd, std::string_view format, std::span<const Argument> args, bool flush,
                 bool newline) noexcept {
  std::array<std::byte, 1024> buffer;  // never read before it is written
  bufio::Buffered_Writer writer;
  bufio::writer_init_with_buf(writer, os::stream_from_handle(fd), buffer);
  const int64_t n = wprintf(bufio::writer_to_writer(writer), format, args, flush, newline);
  bufio::writer_flush(writer);
  return n;
}

namespace {

// A format that is one plain directive of its one argument, an integer: the commonest call, a
// number as text, written as the interpreter would write it, without the interpreter. False,
// with nothing written, for any other format.
bool sbprint_lone_integer(strings::String_Builder& b, std::string_view format,
                          std::span<const Argument> args) {
  const int64_t end = std::ssize(format);
  if (args.size() != 1 || end < 2 || format[0] != '%') return false;
  const Plain_Directive d = parse_plain(format.data(), 1, end);
  if (d.verb == 0 || d.end != end) return false;
  std::array<char, 32> text;  // any integer; a wider width takes the interpreter
  const int64_t size = write_plain(text.data(), std::ssize(text), args[0], d);
  if (size == 0) return false;
  strings::write_bytes(b, std::as_bytes(std::span{text.data(), static_cast<size_t>(size)}));
  return true;
}

// wprintf on the builder's stream, with its last two steps taken directly: the text still in
// the output buffer is appended as the stream's Write appends it, and the stream's Flush, which
// does nothing, is not called. Out of line, so that the lone integer does not pay for the
// interpreter's frame.
[[gnu::noinline]] void sbprint_interpreted(strings::String_Builder& b, std::string_view format,
                                           std::span<const Argument> args, bool newline) {
  Interpreter interpreter{strings::to_writer(b), format, args};
  const Output_Buffer& rest = *interpreter.run(newline).output;
  strings::write_bytes(b,
                       std::as_bytes(std::span{rest.bytes.data(), static_cast<size_t>(rest.used)}));
}

}  // namespace

std::string_view vsbprintf(strings::String_Builder& b, std::string_view format,
                           std::span<const Argument> args, bool newline) noexcept {
  if (newline || !sbprint_lone_integer(b, format, args)) {
    sbprint_interpreted(b, format, args, newline);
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
