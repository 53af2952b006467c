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
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/fmt/fmt.hpp"

namespace {

using base::runtime::Source_Code_Location;
using core::fmt::Argument;
using core::fmt::make_argument;

constexpr std::size_t MOST_ARGUMENTS = 8;

// Where the time went: a width of up to a million fills that many bytes, and an input of a few
// hundred bytes can ask for a hundred of them; each byte is then written, copied and compared in
// every rendering. Such inputs only run the same fill loop longer, so the fuzzer does not keep
// them: a number in the format between these two is refused (the largest valid width, a
// million, and the bad ones above it stay), and so is a text longer than the last, which only
// "*" widths from the arguments can still bring about.
constexpr int64_t LONGEST_USEFUL_WIDTH = 4096;
constexpr int64_t LARGEST_VALID_WIDTH = 1000000;
constexpr std::size_t LONGEST_USEFUL_TEXT = 2 * LARGEST_VALID_WIDTH;

void require(bool condition) {
  if (!condition) std::abort();
}

// Storage for one argument of any kind this fuzzer makes; the Argument points into it.
struct Slot {
  int8_t i8;
  int16_t i16;
  int32_t i32;
  int64_t i64;
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  int plain_int;
  bool boolean;
  std::string text;
  std::string_view view;
  core::time::Time instant;
  core::time::Duration duration;
  core::time::Month month;
  Source_Code_Location location;
  const void* address;
  const int64_t* typed_address;
  Argument nested;
};

enum class Kind : uint8_t {
  I8,
  I16,
  I32,
  I64,
  U8,
  U16,
  U32,
  U64,
  Int,
  Bool,
  String_View,
  String,
  Time,
  Duration,
  Month,
  Location,
  Untyped_Pointer,
  Typed_Pointer,
  Nested,
  Absent,
  Count
};

Argument make_slot_argument(Slot& slot, FuzzedDataProvider& input) {
  const auto kind = static_cast<Kind>(
      input.ConsumeIntegralInRange<uint8_t>(0, static_cast<uint8_t>(Kind::Count) - 1));
  switch (kind) {
    case Kind::I8:
      return make_argument(slot.i8 = input.ConsumeIntegral<int8_t>());
    case Kind::I16:
      return make_argument(slot.i16 = input.ConsumeIntegral<int16_t>());
    case Kind::I32:
      return make_argument(slot.i32 = input.ConsumeIntegral<int32_t>());
    case Kind::I64:
      return make_argument(slot.i64 = input.ConsumeIntegral<int64_t>());
    case Kind::U8:
      return make_argument(slot.u8 = input.ConsumeIntegral<uint8_t>());
    case Kind::U16:
      return make_argument(slot.u16 = input.ConsumeIntegral<uint16_t>());
    case Kind::U32:
      return make_argument(slot.u32 = input.ConsumeIntegral<uint32_t>());
    case Kind::U64:
      return make_argument(slot.u64 = input.ConsumeIntegral<uint64_t>());
    case Kind::Int:
      return make_argument(slot.plain_int = input.ConsumeIntegral<int>());
    case Kind::Bool:
      return make_argument(slot.boolean = input.ConsumeBool());
    case Kind::String_View:
      slot.text = input.ConsumeRandomLengthString(64);
      return make_argument(slot.view = slot.text);
    case Kind::String:
      return make_argument(slot.text = input.ConsumeRandomLengthString(64));
    case Kind::Time:
      return make_argument(slot.instant = {input.ConsumeIntegral<int64_t>()});
    case Kind::Duration:
      return make_argument(slot.duration = core::time::Duration{input.ConsumeIntegral<int64_t>()});
    case Kind::Month:  // any value, named or not
      return make_argument(slot.month = core::time::Month{input.ConsumeIntegral<int64_t>()});
    case Kind::Location:
      slot.text = input.ConsumeRandomLengthString(32);
      slot.location = {slot.text, input.ConsumeIntegral<int32_t>(),
                       input.ConsumeIntegral<int32_t>(), "procedure"};
      return make_argument(slot.location);
    case Kind::Untyped_Pointer:
      // Rendered as an address and never followed.
      slot.address = reinterpret_cast<const void*>(input.ConsumeIntegral<uintptr_t>());
      return make_argument(slot.address);
    case Kind::Typed_Pointer:
      slot.i64 = input.ConsumeIntegral<int64_t>();
      return make_argument(slot.typed_address = &slot.i64);
    case Kind::Nested:
      slot.i64 = input.ConsumeIntegral<int64_t>();
      return make_argument(slot.nested = make_argument(slot.i64));
    case Kind::Absent:
    case Kind::Count:
      break;
  }
  return Argument{};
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

// The bytes of `fd` before its position, read straight into the text.
std::string read_written(int fd) {
  const off_t written = lseek(fd, 0, SEEK_CUR);
  require(written >= 0);
  std::string text(static_cast<std::size_t>(written), '\0');
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = pread(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    require(n > 0);
    at += static_cast<std::size_t>(n);
  }
  return text;
}

struct Printed {
  std::string text;
  int64_t count;
};

Printed print_to_file(std::string_view format, std::span<const Argument> args) {
  const int fd = rewound_output_file();
  const int64_t count = core::fmt::vfprintf(fd, format, args);
  return {read_written(fd), count};
}

std::string append_with_newline(std::string_view before, std::string_view format,
                                std::span<const Argument> args) {
  core::strings::String_Builder b;
  core::strings::builder_init_none(b, base::runtime::heap_allocator());
  core::strings::write_bytes(b, std::as_bytes(std::span{before}));
  std::string whole{core::fmt::vsbprintf(b, format, args, true)};
  core::strings::builder_destroy(b);
  return whole;
}

// Whether `format` holds a number that would be a width or precision too long to be useful.
bool asks_for_long_fill(std::string_view format) {
  int64_t number = 0;
  for (std::size_t i = 0; i <= format.size(); ++i) {
    if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      number = std::min(number * 10 + (format[i] - '0'), LARGEST_VALID_WIDTH);
      continue;
    }
    if (number > LONGEST_USEFUL_WIDTH && number < LARGEST_VALID_WIDTH) return true;
    number = 0;
  }
  return false;
}

void release_scratch() {
  const base::runtime::Allocator scratch = base::runtime::context().temp_allocator;
  scratch.procedure(scratch.data, base::runtime::Allocator_Mode::Free_All, 0, 0, nullptr, 0,
                    Source_Code_Location::current());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input{data, size};
  std::array<Slot, MOST_ARGUMENTS> slots{};
  std::array<Argument, MOST_ARGUMENTS> arguments{};
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, MOST_ARGUMENTS);
  for (std::size_t i = 0; i < count; ++i) arguments[i] = make_slot_argument(slots[i], input);
  const std::string format = input.ConsumeRemainingBytesAsString();
  const std::span<const Argument> args{arguments.data(), count};
  if (asks_for_long_fill(format)) return -1;

  const std::string scratch_text{core::fmt::vtprintf(format, args)};
  release_scratch();
  if (scratch_text.size() > LONGEST_USEFUL_TEXT) return -1;
  const Printed printed = print_to_file(format, args);
  require(printed.text == scratch_text);
  require(printed.count == static_cast<int64_t>(printed.text.size()));
  constexpr std::string_view BEFORE = "text already in the builder|";
  require(append_with_newline(BEFORE, format, args) == std::string{BEFORE} + scratch_text + "\n");
  return 0;
}
