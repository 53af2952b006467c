// The format interpreter on arbitrary format strings and argument lists. The input opens with the
// arguments (a count, then a kind byte and the value's bytes for each) and the rest is the format.
// Every call must return; tprintf and printf to a descriptor must give the same bytes, and the
// count printf returns must be their number; sbprintf must append the same bytes to what a
// builder holds, and a newline after them when asked.
//
// The descriptor is one in-memory file for the whole run, rewound before each input: a file takes
// any amount of output in one write and needs no reader, where a pipe needed a thread of its own
// for every input, which cost more than everything else the input did.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/fmt/fmt.hpp"
#include "core/fmt/internal.hpp"
#include "fuzz/format_arguments.hpp"

namespace {

using base::runtime::Source_Code_Location;
using core::fmt::Argument;

// Where the time went: a width of up to a million fills that many bytes, and an input of a few
// hundred bytes can ask for a hundred of them; each byte was then written, copied into fresh
// pages and compared in every rendering. Such inputs only run the same fill loop longer, so the
// fuzzer does not keep them: a valid width above the first, in the format or from an argument
// that a "*" may take, is refused (the bad ones, above a million, stay), and so is a text longer
// than the last. That length is counted first by a stream that keeps nothing, so that a refused
// text is never built.
constexpr int64_t LONGEST_USEFUL_WIDTH = 256;
constexpr int64_t LARGEST_VALID_WIDTH = 1000000;
constexpr int64_t LONGEST_USEFUL_TEXT = 1 << 16;

void require(bool condition) {
  if (!condition) std::abort();
}

// The in-memory file of the run, its position at the start. It is never truncated, so that its
// pages stay allocated from one input to the next: what an input printed is what lies before
// the position its writes reached.
int rewound_output_file() {
  static const int fd = memfd_create("fuzz_format", MFD_CLOEXEC);
  require(fd >= 0);
  require(lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

// The bytes of `fd` before its position, read into a buffer that lasts the whole run.
std::string_view read_written(int fd) {
  static std::string text;
  const off_t written = lseek(fd, 0, SEEK_CUR);
  require(written >= 0);
  text.resize(static_cast<std::size_t>(written));
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = pread(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    require(n > 0);
    at += static_cast<std::size_t>(n);
  }
  return text;
}

struct Printed {
  std::string_view text;  // until the next print
  int64_t count;
};

Printed print_to_file(std::string_view format, std::span<const Argument> args) {
  const int fd = rewound_output_file();
  const int64_t count = core::fmt::vfprintf(fd, format, args);
  return {read_written(fd), count};
}

// Whether sbprintf with a newline appends `expected` and "\n" to the text `before` in a builder.
bool appends_with_newline(std::string_view before, std::string_view format,
                          std::span<const Argument> args, std::string_view expected) {
  core::strings::String_Builder b;
  core::strings::builder_init_none(b, base::runtime::heap_allocator());
  core::strings::write_bytes(b, std::as_bytes(std::span{before}));
  const std::string_view whole = core::fmt::vsbprintf(b, format, args, true);
  const bool appended =
      whole.size() == before.size() + expected.size() + 1 && whole.starts_with(before) &&
      whole.substr(before.size(), expected.size()) == expected && whole.ends_with('\n');
  core::strings::builder_destroy(b);
  return appended;
}

// Whether a fill would be long: `format` holds a number that would be a valid width or precision
// above the useful length, or takes a "*" width from an argument of such a size.
bool asks_for_long_fill(std::string_view format, std::span<const Argument> args) {
  const auto long_but_valid = [](int64_t n) {
    return n > LONGEST_USEFUL_WIDTH && n <= LARGEST_VALID_WIDTH;
  };
  int64_t number = 0;
  for (std::size_t i = 0; i <= format.size(); ++i) {
    if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      number = std::min(number * 10 + (format[i] - '0'), LARGEST_VALID_WIDTH + 1);
      continue;
    }
    if (long_but_valid(number)) return true;
    number = 0;
  }
  if (format.find('*') == std::string_view::npos) return false;
  for (int64_t k = 0; k < std::ssize(args); ++k) {
    const core::fmt::Int_From_Arg n = core::fmt::int_from_arg(args, k);
    if (n.ok && n.value != INT64_MIN && long_but_valid(n.value < 0 ? -n.value : n.value)) {
      return true;
    }
  }
  return false;
}

core::io::Stream_Result count_only(void*, core::io::Stream_Mode mode, std::span<std::byte> p,
                                   int64_t, core::io::Seek_From) {
  return {mode == core::io::Stream_Mode::Write ? std::ssize(p) : 0, core::io::Stream_Error::None};
}

// The length of the text, without building it.
int64_t rendered_length(std::string_view format, std::span<const Argument> args) {
  return core::fmt::wprintf({&count_only, nullptr}, format, args);
}

void release_scratch() {
  const base::runtime::Allocator scratch = base::runtime::context().temp_allocator;
  scratch.procedure(scratch.data, base::runtime::Allocator_Mode::Free_All, 0, 0, nullptr, 0,
                    Source_Code_Location::current());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input{data, size};
  const fuzz_arguments::Argument_List arguments{input};
  const std::string format = input.ConsumeRemainingBytesAsString();
  const std::span<const Argument> args = arguments.span();
  if (asks_for_long_fill(format, args) || rendered_length(format, args) > LONGEST_USEFUL_TEXT) {
    return -1;
  }

  // The scratch text stays until the end of the input: the other renderings do not touch it.
  const std::string_view scratch_text = core::fmt::vtprintf(format, args);
  const Printed printed = print_to_file(format, args);
  require(printed.text == scratch_text);
  require(printed.count == std::ssize(printed.text));
  require(appends_with_newline("text already in the builder|", format, args, scratch_text));
  release_scratch();
  return 0;
}
