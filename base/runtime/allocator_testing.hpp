// Test support, for tests only: an allocator that records and can fail requests, and the
// conformance checks that every allocator of the system passes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/runtime/runtime.hpp"

namespace base::runtime::testing {

// Death tests fork, which ThreadSanitizer does not follow; they skip themselves under it.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool UNDER_THREAD_SANITIZER = true;
#elif defined(__has_feature)
inline constexpr bool UNDER_THREAD_SANITIZER = __has_feature(thread_sanitizer);
#else
inline constexpr bool UNDER_THREAD_SANITIZER = false;
#endif

inline constexpr int64_t ALIGNMENTS[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

inline bool is_multiple_of(const void* address, int64_t alignment) {
  return reinterpret_cast<uintptr_t>(address) % static_cast<uintptr_t>(alignment) == 0;
}

inline bool reads_zero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// Byte i of a pattern that differs between neighbouring bytes and between seeds.
inline std::byte pattern_byte(size_t i, int seed) {
  return static_cast<std::byte>((i * 31 + static_cast<size_t>(seed) * 7 + 1) & 0xFF);
}

inline void fill_pattern(std::span<std::byte> bytes, int seed) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = pattern_byte(i, seed);
}

inline bool holds_pattern(std::span<const std::byte> bytes, int seed) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != pattern_byte(i, seed)) return false;
  }
  return true;
}

// One request as an allocator procedure saw it.
struct Request {
  Allocator_Mode mode;
  int64_t size;
  int64_t alignment;
  void* old_memory;
  int64_t old_size;
  int32_t line;
};

// Serves requests through another allocator (the heap by default) and records each one. It can
// fail the n-th request (counting from 1) with a chosen error, answer chosen modes with
// Mode_Not_Implemented, and report a chosen feature set.
struct Recording_Allocator {
  Allocator inner = heap_allocator();
  std::vector<Request> requests;
  int64_t fail_request_number = 0;  // 0: never
  Allocator_Error failure = Allocator_Error::Out_Of_Memory;
  Allocator_Mode_Set unsupported{};
  std::optional<Allocator_Mode_Set> reported_features;

  Allocator allocator() { return {procedure, this}; }

  int64_t count(Allocator_Mode mode) const {
    return std::count_if(requests.begin(), requests.end(),
                         [mode](const Request& r) { return r.mode == mode; });
  }

  static Allocator_Result procedure(void* data, Allocator_Mode mode, int64_t size,
                                    int64_t alignment, void* old_memory, int64_t old_size,
                                    Source_Code_Location location) {
    auto& self = *static_cast<Recording_Allocator*>(data);
    self.requests.push_back({mode, size, alignment, old_memory, old_size, location.line});
    if (static_cast<int64_t>(self.requests.size()) == self.fail_request_number) {
      return {{}, self.failure};
    }
    if (self.unsupported.contains(mode)) return {{}, Allocator_Error::Mode_Not_Implemented};
    if (mode == Allocator_Mode::Query_Features && self.reported_features) {
      if (old_memory != nullptr)
        *static_cast<Allocator_Mode_Set*>(old_memory) = *self.reported_features;
      return {};
    }
    return self.inner.procedure(self.inner.data, mode, size, alignment, old_memory, old_size,
                                location);
  }
};

// What every allocator of the system does, whatever it supports: aligned zero-filled blocks,
// contents kept across resizes, its feature byte, and nothing for an unknown mode.
inline void check_allocator_conformance(Allocator allocator, Allocator_Mode_Set features) {
  const auto call = [&](Allocator_Mode mode, int64_t size, int64_t alignment, void* old_memory,
                        int64_t old_size) {
    return allocator.procedure(allocator.data, mode, size, alignment, old_memory, old_size,
                               Source_Code_Location::current());
  };
  const bool frees = features.contains(Allocator_Mode::Free);

  for (const int64_t alignment : ALIGNMENTS) {
    SCOPED_TRACE(::testing::Message() << "alignment " << alignment);
    for (const Allocator_Mode mode : {Allocator_Mode::Alloc, Allocator_Mode::Alloc_Non_Zeroed}) {
      const auto [memory, error] = call(mode, 100, alignment, nullptr, 0);
      ASSERT_EQ(error, Allocator_Error::None);
      ASSERT_EQ(memory.size(), 100u);
      EXPECT_TRUE(is_multiple_of(memory.data(), alignment));
      if (mode == Allocator_Mode::Alloc) {
        EXPECT_TRUE(reads_zero(memory));
      }
      fill_pattern(memory, 1);
      if (frees) call(Allocator_Mode::Free, 0, 0, memory.data(), 100);
    }

    // Grow and shrink through sizes that make a C library move its blocks.
    auto [block, error] = call(Allocator_Mode::Alloc, 24, alignment, nullptr, 0);
    ASSERT_EQ(error, Allocator_Error::None);
    fill_pattern(block, 2);
    for (const int64_t size : {int64_t{1000}, int64_t{300000}, int64_t{40}, int64_t{5000}}) {
      SCOPED_TRACE(::testing::Message() << "resize to " << size);
      const size_t kept = std::min<size_t>(block.size(), static_cast<size_t>(size));
      const auto resized = call(Allocator_Mode::Resize, size, alignment, block.data(),
                                static_cast<int64_t>(block.size()));
      ASSERT_EQ(resized.error, Allocator_Error::None);
      ASSERT_EQ(resized.memory.size(), static_cast<size_t>(size));
      EXPECT_TRUE(is_multiple_of(resized.memory.data(), alignment));
      EXPECT_TRUE(holds_pattern(resized.memory.first(kept), 2));
      EXPECT_TRUE(reads_zero(resized.memory.subspan(kept)));
      block = resized.memory;
      fill_pattern(block, 2);
    }
    if (frees) call(Allocator_Mode::Free, 0, 0, block.data(), static_cast<int64_t>(block.size()));
  }

  Allocator_Mode_Set reported{};
  EXPECT_EQ(call(Allocator_Mode::Query_Features, 0, 0, &reported, 0).error, Allocator_Error::None);
  EXPECT_EQ(reported, features);
  EXPECT_EQ(call(Allocator_Mode::Query_Features, 0, 0, nullptr, 0).error, Allocator_Error::None);

  const auto unknown = call(static_cast<Allocator_Mode>(8), 16, 8, nullptr, 0);
  EXPECT_EQ(unknown.memory.data(), nullptr);
  EXPECT_EQ(unknown.error, Allocator_Error::None);
}

}  // namespace base::runtime::testing
