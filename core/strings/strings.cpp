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

// Grows existing storage to 2 × capacity + max(8, appended); on failure the builder is
// unchanged. The allocator is asked directly, with the requests non_zero_mem_resize would make.
void grow(String_Builder& b, int64_t appended) {
  static constexpr auto here = base::runtime::Source_Code_Location::current();
  int64_t new_capacity;
  if (__builtin_mul_overflow(b.capacity, 2, &new_capacity) ||
      __builtin_add_overflow(new_capacity, std::max<int64_t>(8, appended), &new_capacity)) {
    return;
  }
  const base::runtime::Allocator allocator = b.allocator;
  if (allocator.procedure == nullptr) return;
  base::runtime::Allocator_Result resized;
  if (b.bytes == nullptr) [[unlikely]] {
    resized =
        base::runtime::non_zero_mem_resize(nullptr, b.capacity, new_capacity, 1, allocator, here);
  } else {
    resized = allocator.procedure(allocator.data, base::runtime::Allocator_Mode::Resize_Non_Zeroed,
                                  new_capacity, 1, b.bytes, b.capacity, here);
    if (resized.error == Allocator_Error::Mode_Not_Implemented) {
      resized = base::runtime::resize_by_copying(b.bytes, b.capacity, new_capacity, 1, allocator,
                                                 here, false);
    }
  }
  if (resized.error != Allocator_Error::None || std::ssize(resized.memory) < new_capacity) return;
  b.bytes = resized.memory.data();
  b.capacity = new_capacity;
}

// write_bytes on a builder without storage, the only append of most scratch strings: storage of
// 2 × 0 + max(8, p's size) bytes, asked of the allocator as non_zero_mem_resize asks for a block
// that does not exist yet, then the bytes. Nothing is appended when the allocator fails.
[[gnu::noinline]] int64_t append_first(String_Builder& b, std::span<const std::byte> p) {
  // A constant, so that the call copies it rather than building it first.
  static constexpr auto here = base::runtime::Source_Code_Location::current();
  const base::runtime::Allocator allocator = b.allocator;
  const int64_t n = std::ssize(p);
  const int64_t capacity = std::max<int64_t>(8, n);
  if (allocator.procedure == nullptr) return 0;
  const auto [memory, error] =
      allocator.procedure(allocator.data, base::runtime::Allocator_Mode::Alloc_Non_Zeroed, capacity,
                          1, nullptr, 0, here);
  if (error != Allocator_Error::None || std::ssize(memory) < capacity) return 0;
  b.bytes = memory.data();
  b.capacity = capacity;
  std::memcpy(b.bytes, p.data(), p.size());
  b.length = n;
  return n;
}

bool points_into(const String_Builder& b, const std::byte* p) {
  const std::less<const std::byte*> before;
  return !before(p, b.bytes) && before(p, b.bytes + b.length);
}

// write_bytes when `p` does not fit the storage there is: grows it, then appends what fits. Out
// of line, so that an append that fits saves no registers for it.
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

std::span<std::byte> reserve_proc(void* data, int64_t n) {
  return builder_reserve(*static_cast<String_Builder*>(data), n);
}

void commit_proc(void* data, int64_t n) {
  builder_commit(*static_cast<String_Builder*>(data), n);
}

}  // namespace

io::Stream to_writer(String_Builder& b) noexcept {
  return {&builder_proc, &b};
}

io::Reserver to_reserver(String_Builder& b) noexcept {
  return {&reserve_proc, &commit_proc, &b};
}

void detail::copy_long(std::byte* to, const std::byte* from, size_t n) noexcept {
  std::memcpy(to, from, n);
}

int64_t detail::append_past_capacity(String_Builder& b, std::span<const std::byte> p) noexcept {
  const bool has_storage = b.bytes != nullptr || b.capacity != 0;
  return has_storage ? append_growing(b, p) : append_first(b, p);
}

void builder_destroy(String_Builder& b) noexcept {
  if (b.bytes != nullptr && b.allocator.procedure != nullptr) {
    b.allocator.procedure(b.allocator.data, base::runtime::Allocator_Mode::Free, 0, 0, b.bytes,
                          b.capacity, base::runtime::Source_Code_Location::current());
  }
  builder_init_none(b, b.allocator);
}

}  // namespace core::strings
