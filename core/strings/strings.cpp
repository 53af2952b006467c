#include "core/strings/strings.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

namespace core::strings {
namespace {

using base::runtime::Allocator_Error;
using io::Seek_From;
using io::Stream_Error;
using io::Stream_Mode;
using io::Stream_Result;

Stream_Result builder_proc(void* stream_data, Stream_Mode mode, std::span<std::byte> p, int64_t,
                           Seek_From) {
  auto& b = *static_cast<String_Builder*>(stream_data);
  switch (mode) {
    case Stream_Mode::Write: {
      const int64_t n = write_bytes(b, p);
      return {n, n < std::ssize(p) ? Stream_Error::End_Of_Stream : Stream_Error::None};
    }
    case Stream_Mode::Size:
      return {b.length, Stream_Error::None};
    case Stream_Mode::Destroy:
      builder_destroy(b);
      return {0, Stream_Error::None};
    case Stream_Mode::Query:
      return {io::make_mode_set(
                  {Stream_Mode::Write, Stream_Mode::Size, Stream_Mode::Destroy, Stream_Mode::Query})
                  .bits,
              Stream_Error::None};
    default:
      return {0, Stream_Error::Unsupported};
  }
}

// What non_zero_mem_resize asks of the allocator for a block that does not exist yet, without
// its other cases: the first append of every scratch string comes here.
base::runtime::Allocator_Result first_storage(base::runtime::Allocator allocator, int64_t size) {
  // A constant, so that the call copies it rather than building it first.
  static constexpr auto here = base::runtime::Source_Code_Location::current();
  if (allocator.procedure == nullptr) return {};
  return allocator.procedure(allocator.data, base::runtime::Allocator_Mode::Alloc_Non_Zeroed, size,
                             1, nullptr, 0, here);
}

// Grows the storage to 2 × capacity + max(8, appended); on failure the builder is unchanged.
void grow(String_Builder& b, int64_t appended) {
  int64_t new_capacity;
  if (__builtin_mul_overflow(b.capacity, 2, &new_capacity) ||
      __builtin_add_overflow(new_capacity, std::max<int64_t>(8, appended), &new_capacity)) {
    return;
  }
  const auto [memory, error] =
      b.bytes == nullptr
          ? first_storage(b.allocator, new_capacity)
          : base::runtime::non_zero_mem_resize(b.bytes, b.capacity, new_capacity, 1, b.allocator);
  if (error != Allocator_Error::None || std::ssize(memory) < new_capacity) return;
  b.bytes = memory.data();
  b.capacity = new_capacity;
}

bool points_into(const String_Builder& b, const std::byte* p) {
  const std::less<const std::byte*> before;
  return !before(p, b.bytes) && before(p, b.bytes + b.length);
}

// write_bytes when `p` does not fit: grows the storage, then appends what fits. Out of line, so
// that an append that fits saves no registers for it.
[[gnu::noinline]] int64_t append_growing(String_Builder& b, std::span<const std::byte> p) {
  const int64_t n = std::ssize(p);
  // Growing may move the storage that `p` is a view of.
  const bool own_text = !p.empty() && points_into(b, p.data());
  const int64_t own_offset = own_text ? p.data() - b.bytes : 0;
  grow(b, n);
  if (own_text) p = {b.bytes + own_offset, p.size()};
  const int64_t taken = std::min(n, b.capacity - b.length);
  if (taken > 0) std::memcpy(b.bytes + b.length, p.data(), static_cast<size_t>(taken));
  b.length += taken;
  return taken;
}

}  // namespace

Builder_Init_Result builder_init_none(String_Builder& b,
                                      base::runtime::Allocator allocator) noexcept {
  b = String_Builder{};
  b.allocator = allocator;
  return {&b, Allocator_Error::None};
}

io::Stream to_writer(String_Builder& b) noexcept {
  return {&builder_proc, &b};
}

int64_t write_bytes(String_Builder& b, std::span<const std::byte> p) noexcept {
  const int64_t n = std::ssize(p);
  if (n > b.capacity - b.length) [[unlikely]]
    return append_growing(b, p);
  if (n > 0) std::memcpy(b.bytes + b.length, p.data(), static_cast<size_t>(n));
  b.length += n;
  return n;
}

std::string_view to_string(const String_Builder& b) noexcept {
  return {reinterpret_cast<const char*>(b.bytes), static_cast<size_t>(b.length)};
}

void builder_destroy(String_Builder& b) noexcept {
  if (b.bytes != nullptr && b.allocator.procedure != nullptr) {
    b.allocator.procedure(b.allocator.data, base::runtime::Allocator_Mode::Free, 0, 0, b.bytes,
                          b.capacity, base::runtime::Source_Code_Location::current());
  }
  builder_init_none(b, b.allocator);
}

}  // namespace core::strings
