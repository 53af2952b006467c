// core::strings — the String_Builder: text appended into storage that grows through an
// allocator.
//
// A builder starts with no storage and grows to 2 × capacity + max(8, bytes appended) each time
// an append does not fit, so appending is amortised constant time. When the allocator cannot
// grow it, an append takes what still fits and reports End_Of_Stream through its Stream.
//
//   core::strings::String_Builder b;
//   core::strings::builder_init_none(b, base::runtime::context().temp_allocator);
//   core::io::write_string(core::strings::to_writer(b), "hello");  // capacity 8
//   std::string_view text = core::strings::to_string(b);            // "hello"
//
// The text is a view of the builder's storage: valid until the builder grows again or is
// destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/io/io.hpp"

namespace core::strings {

struct String_Builder {
  std::byte* bytes = nullptr;
  int64_t length = 0;
  int64_t capacity = 0;
  base::runtime::Allocator allocator;  // where `bytes` comes from and goes back to
};

struct Builder_Init_Result {
  String_Builder* builder;
  base::runtime::Allocator_Error error;  // always None: nothing is allocated yet
};

// Makes `b` an empty builder without storage that will grow through `allocator`.
inline Builder_Init_Result builder_init_none(
    String_Builder& b,
    base::runtime::Allocator allocator = base::runtime::context().allocator) noexcept {
  b = String_Builder{.allocator = allocator};
  return {&b, base::runtime::Allocator_Error::None};
}

// The builder as a Stream: Write appends (End_Of_Stream when not every byte was taken), Size is
// the length, Destroy is builder_destroy, Query gives those four; any other mode, Flush
// included, is (0, Unsupported).
[[nodiscard]] io::Stream to_writer(String_Builder& b) noexcept;

// Appends `p`, growing the storage when it does not fit; `p` may be a view of the builder's
// own text. Returns the bytes appended: all of them, or, when the allocator cannot grow the
// storage, as many as fit in the capacity there is.
inline int64_t write_bytes(String_Builder& b, std::span<const std::byte> p) noexcept;

// Room for the next bytes of text, to be written in place: the free storage after the text when
// at least `n` bytes of it are free, else an empty span and nothing changed (write_bytes then
// appends them, growing the storage by its rule). builder_commit(b, n) makes the first `n` of them
// text; together the two have the effects of write_bytes with those bytes.
[[nodiscard]] inline std::span<std::byte> builder_reserve(String_Builder& b, int64_t n) noexcept {
  const int64_t free = b.capacity - b.length;
  if (n > free) return {};
  return {b.bytes + b.length, static_cast<size_t>(free)};
}

// The first `n` bytes of the room builder_reserve gave become text.
inline void builder_commit(String_Builder& b, int64_t n) noexcept {
  b.length += n;
}

// builder_reserve and builder_commit, for writers that take any sink's room.
[[nodiscard]] io::Reserver to_reserver(String_Builder& b) noexcept;

// A view of the text built so far.
[[nodiscard]] inline std::string_view to_string(const String_Builder& b) noexcept {
  return {reinterpret_cast<const char*>(b.bytes), static_cast<size_t>(b.length)};
}

// Returns the storage to the allocator and empties the builder; the allocator stays, so the
// builder can be used again.
void builder_destroy(String_Builder& b) noexcept;

// ---------------------------------------------------------------------------------------------
// Inline implementation
// ---------------------------------------------------------------------------------------------

namespace detail {
// write_bytes when `p` does not fit the storage there is.
int64_t append_past_capacity(String_Builder& b, std::span<const std::byte> p) noexcept;

// std::memcpy out of line, for copies longer than copy_bytes takes inline.
void copy_long(std::byte* to, const std::byte* from, size_t n) noexcept;

// The first and the last sizeof(Word) bytes of `n` (sizeof(Word) <= n <= 2 × sizeof(Word)), both
// loaded before either is stored: together they cover all `n`.
template <class Word>
[[gnu::always_inline]] inline void copy_ends(std::byte* to, const std::byte* from,
                                             size_t n) noexcept {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies `n` bytes; up to 16 without a call, by two overlapping loads of the widest size that
// fits, for the short pieces that make up most text. A single byte, the commonest piece between
// fields ("-", ":", a pad character), is tried first.
inline void copy_bytes(std::byte* to, const std::byte* from, size_t n) noexcept {
  if (n <= 1) {
    if (n == 1) *to = *from;
  } else if (n > 16) [[unlikely]] {
    copy_long(to, from, n);
  } else if (n >= 8) {
    copy_ends<uint64_t>(to, from, n);
  } else if (n >= 4) {
    copy_ends<uint32_t>(to, from, n);
  } else {
    copy_ends<uint16_t>(to, from, n);
  }
}
}  // namespace detail

// An append that fits costs a comparison and a copy, without a call; the members are read once.
inline int64_t write_bytes(String_Builder& b, std::span<const std::byte> p) noexcept {
  const int64_t n = std::ssize(p);
  const int64_t length = b.length;
  if (n > b.capacity - length) [[unlikely]]
    return detail::append_past_capacity(b, p);
  detail::copy_bytes(b.bytes + length, p.data(), static_cast<size_t>(n));
  b.length = length + n;
  return n;
}

}  // namespace core::strings
