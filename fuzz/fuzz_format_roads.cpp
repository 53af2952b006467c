// The formatter with its shortcuts on and off: a string builder and a buffered writer behind the
// entry points take each piece directly, or through their streams. For every format and argument
// list (laid out as fuzz_format reads them) both roads must give the same bytes, the same count
// and the same sequence of writes to the sink; a builder whose allocator refuses larger requests
// must keep the same text and reach the same capacity.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/runtime/runtime.hpp"
#include "core/bufio/bufio.hpp"
#include "core/fmt/fmt.hpp"
#include "core/fmt/internal.hpp"
#include "core/io/stream_testing.hpp"
#include "fuzz/format_arguments.hpp"

namespace {

using core::fmt::Argument;
using core::io::test_support::Recording_Stream;

void require(bool condition) {
  if (!condition) std::abort();
}

// Serves requests up to `limit` bytes from the heap and refuses larger ones.
struct Refusing_Allocator {
  int64_t limit;

  static base::runtime::Allocator_Result procedure(void* data, base::runtime::Allocator_Mode mode,
                                                   int64_t size, int64_t alignment,
                                                   void* old_memory, int64_t old_size,
                                                   base::runtime::Source_Code_Location location) {
    if (size > static_cast<Refusing_Allocator*>(data)->limit) {
      return {{}, base::runtime::Allocator_Error::Out_Of_Memory};
    }
    const base::runtime::Allocator heap = base::runtime::heap_allocator();
    return heap.procedure(heap.data, mode, size, alignment, old_memory, old_size, location);
  }
};

// What one road gave.
struct Rendering {
  std::vector<std::string> stream_pieces;   // wprintf on a recording stream
  int64_t stream_count;                     //
  std::vector<std::string> writer_pieces;   // what a 16-byte buffered writer passed on
  int64_t writer_count;                     //
  std::vector<std::string> builder_texts;   // sbprintf with a newline, per allocator limit
  std::vector<int64_t> builder_capacities;  //

  bool operator==(const Rendering&) const = default;
};

constexpr int64_t ALLOCATOR_LIMITS[] = {INT64_MAX, 64, 16};

Rendering render(bool shortcuts, std::string_view format, std::span<const Argument> args) {
  core::fmt::use_shortcuts(shortcuts);
  Rendering r;

  Recording_Stream stream;
  r.stream_count = core::fmt::wprintf(stream.stream(), format, args);
  require(r.stream_count == static_cast<int64_t>(stream.text.size()));
  r.stream_pieces = std::move(stream.pieces);

  Recording_Stream target;
  std::array<std::byte, 16> buffer;
  core::bufio::Buffered_Writer writer;
  core::bufio::writer_init_with_buf(writer, target.stream(), buffer);
  r.writer_count = core::fmt::wprintf_buffered(writer, format, args, true, false);
  core::bufio::writer_flush(writer);
  r.writer_pieces = std::move(target.pieces);

  for (const int64_t limit : ALLOCATOR_LIMITS) {
    Refusing_Allocator refusing{limit};
    core::strings::String_Builder b;
    core::strings::builder_init_none(b, {&Refusing_Allocator::procedure, &refusing});
    r.builder_texts.emplace_back(core::fmt::vsbprintf(b, format, args, true));
    r.builder_capacities.push_back(b.capacity);
    core::strings::builder_destroy(b);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input{data, size};
  const fuzz_arguments::Argument_List arguments{input};
  const std::string format = input.ConsumeRemainingBytesAsString();

  const Rendering direct = render(true, format, arguments.span());
  const Rendering through_streams = render(false, format, arguments.span());
  core::fmt::use_shortcuts(true);
  require(direct == through_streams);
  // The writer passes on what it was given, and the builder without a limit holds all of it.
  std::string passed_on;
  for (const std::string& piece : direct.writer_pieces) passed_on += piece;
  std::string rendered;
  for (const std::string& piece : direct.stream_pieces) rendered += piece;
  require(passed_on == rendered && direct.writer_count == direct.stream_count);
  require(direct.builder_texts[0] == rendered + "\n");
  return 0;
}
