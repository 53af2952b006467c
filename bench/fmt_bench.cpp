// Formatting: the driver's round-trip message and a single integer, against snprintf into a
// stack buffer and fmt::format_to into a memory_buffer (when the machine has {fmt}).
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/inputs.hpp"
#include "bench/kernel.hpp"
#include "core/fmt/fmt.hpp"

#ifdef CORE_TIME_BENCH_FMT
#include <fmt/format.h>
#endif

namespace bench {
namespace {

using core::datetime::Date;
using core::time::Month;

// tprintf's text stays on the scratch arena until released; released once per pass over the
// inputs, so that the arena stays in its first block.
void release_scratch() {
  const base::runtime::Allocator scratch = base::runtime::context().temp_allocator;
  scratch.procedure(scratch.data, base::runtime::Allocator_Mode::Free_All, 0, 0, nullptr, 0,
                    base::runtime::Source_Code_Location::current());
}

// A stack buffer for snprintf, a memory_buffer for fmt: each step overwrites the last text.
thread_local char text_buffer[256];

std::string_view ours_roundtrip_message(const Date& date) {
  // The types the driver passes: the date's fields, the clock's 8-bit fields, the views' results.
  const int8_t zero = 0;
  return core::fmt::tprintf("Expected %4d-%2d-%2d %2d:%2d:%2d, got %4d-%2d-%2d %2d:%2d:%2d",
                            date.year, date.month, date.day, zero, zero, zero, date.year,
                            Month{date.month}, int64_t{date.day}, int64_t{0}, int64_t{0},
                            int64_t{0});
}

std::string_view snprintf_roundtrip_message(const Date& date) {
  const auto year = static_cast<long long>(date.year);
  const int length = std::snprintf(
      text_buffer, sizeof text_buffer,
      "Expected %04lld-%02d-%02d %02d:%02d:%02d, got %04lld-%02lld-%02lld %02lld:%02lld:%02lld",
      year, date.month, date.day, 0, 0, 0, year, static_cast<long long>(date.month),
      static_cast<long long>(date.day), 0LL, 0LL, 0LL);
  return {text_buffer, static_cast<std::size_t>(length)};
}

#ifdef CORE_TIME_BENCH_FMT
thread_local fmt::memory_buffer memory_buffer;

std::string_view fmt_roundtrip_message(const Date& date) {
  memory_buffer.clear();
  fmt::format_to(std::back_inserter(memory_buffer),
                 "Expected {:04}-{:02}-{:02} {:02}:{:02}:{:02}, got {:04}-{:02}-{:02} "
                 "{:02}:{:02}:{:02}",
                 date.year, date.month, date.day, 0, 0, 0, date.year, int64_t{date.month},
                 int64_t{date.day}, int64_t{0}, int64_t{0}, int64_t{0});
  return {memory_buffer.data(), memory_buffer.size()};
}
#endif

bool agree_roundtrip_message() {
  bool agreed = true;
  for (const Date& date : dates_1900_2024()) {
    const std::string_view ours = ours_roundtrip_message(date);
    if (ours != snprintf_roundtrip_message(date)) agreed = disagree("round-trip message");
#ifdef CORE_TIME_BENCH_FMT
    if (ours != fmt_roundtrip_message(date)) agreed = disagree("round-trip message");
#endif
    if (!agreed) break;
  }
  release_scratch();
  return agreed;
}

// Random integers of every length, both signs, the extremes among them.
const std::vector<int64_t>& integers() {
  static const std::vector<int64_t> all = [] {
    std::mt19937_64 random{64};
    std::vector<int64_t> list(1 << 16);
    for (int64_t& value : list) {
      const uint64_t bits = random();
      value = static_cast<int64_t>(bits >> (bits % 64));
      if (bits & 1) value = -value;
    }
    list[0] = INT64_MIN;
    list[1] = INT64_MAX;
    return list;
  }();
  return all;
}

std::string_view ours_integer(const int64_t& value) {
  return core::fmt::tprintf("%v", value);
}

std::string_view snprintf_integer(const int64_t& value) {
  const int length =
      std::snprintf(text_buffer, sizeof text_buffer, "%lld", static_cast<long long>(value));
  return {text_buffer, static_cast<std::size_t>(length)};
}

#ifdef CORE_TIME_BENCH_FMT
std::string_view fmt_integer(const int64_t& value) {
  memory_buffer.clear();
  fmt::format_to(std::back_inserter(memory_buffer), "{}", value);
  return {memory_buffer.data(), memory_buffer.size()};
}
#endif

bool agree_integer() {
  bool agreed = true;
  for (const int64_t value : integers()) {
    const std::string_view ours = ours_integer(value);
    if (ours != snprintf_integer(value)) agreed = disagree("integer");
#ifdef CORE_TIME_BENCH_FMT
    if (ours != fmt_integer(value)) agreed = disagree("integer");
#endif
    if (!agreed) break;
  }
  release_scratch();
  return agreed;
}

// A service's request loop: each message formatted inside a scratch scope, which gives its text
// back, so that no release is needed and the arena stays in its first block. Both answer the
// message's length: the text itself is gone once the scope ends.
int64_t ours_scoped_message(const Date& date) {
  const base::runtime::Scratch_Scope scratch;
  return static_cast<int64_t>(ours_roundtrip_message(date).size());
}

int64_t snprintf_scoped_message(const Date& date) {
  return static_cast<int64_t>(snprintf_roundtrip_message(date).size());
}

bool agree_scoped_message() {
  const base::runtime::Arena* arena = &base::runtime::global_default_temp_allocator_data;
  const uint64_t used_before = arena->total_used;
  bool agreed = true;
  for (const Date& date : dates_1900_2024()) {
    const base::runtime::Scratch_Scope scratch;
    if (ours_roundtrip_message(date) != snprintf_roundtrip_message(date) ||
        ours_scoped_message(date) != snprintf_scoped_message(date)) {
      agreed = disagree("round-trip message in a scratch scope");
      break;
    }
  }
  if (arena->total_used != used_before) agreed = disagree("scratch scope kept its text");
  return agreed;
}

// 20,000 directives of one argument, then 1 MiB of literal text: the time must grow with the
// format's length, not with the directives times the text after them.
constexpr int LONG_FORMAT_DIRECTIVES = 20000;
constexpr std::size_t LONG_FORMAT_TEXT = std::size_t{1} << 20;

std::string long_format(std::string_view directive) {
  std::string format;
  for (int k = 0; k < LONG_FORMAT_DIRECTIVES; ++k) format += directive;
  return format + std::string(LONG_FORMAT_TEXT, '.');
}

const std::vector<int64_t>& long_format_values() {
  static const std::vector<int64_t> values{7, -4096, INT64_MAX};
  return values;
}

std::string_view ours_long_format(const int64_t& value) {
  static const std::string format = long_format("%[1]d ");
  static core::strings::String_Builder b = [] {
    core::strings::String_Builder builder;
    core::strings::builder_init_none(builder, base::runtime::heap_allocator());
    return builder;
  }();
  b.length = 0;
  return core::fmt::sbprintf(b, format, value);
}

std::string_view snprintf_long_format(const int64_t& value) {
  static const std::string format = long_format("%1$lld ");
  static std::vector<char> text(2 * LONG_FORMAT_TEXT);
  const int length =
      std::snprintf(text.data(), text.size(), format.c_str(), static_cast<long long>(value));
  return {text.data(), static_cast<std::size_t>(length)};
}

#ifdef CORE_TIME_BENCH_FMT
std::string_view fmt_long_format(const int64_t& value) {
  static const std::string format = long_format("{0} ");
  memory_buffer.clear();
  fmt::format_to(std::back_inserter(memory_buffer), fmt::runtime(format), value);
  return {memory_buffer.data(), memory_buffer.size()};
}
#endif

bool agree_long_format() {
  bool agreed = true;
  for (const int64_t value : long_format_values()) {
    const std::string ours{ours_long_format(value)};
    if (ours != snprintf_long_format(value)) agreed = disagree("long format");
#ifdef CORE_TIME_BENCH_FMT
    if (ours != fmt_long_format(value)) agreed = disagree("long format");
#endif
  }
  return agreed;
}

constexpr Kernel kernels[] = {
    kernel<dates_1900_2024, ours_roundtrip_message, agree_roundtrip_message, release_scratch>(
        "tprintf_roundtrip/1900-2024/ours"),
    kernel<dates_1900_2024, snprintf_roundtrip_message, agree_roundtrip_message>(
        "tprintf_roundtrip/1900-2024/snprintf"),
#ifdef CORE_TIME_BENCH_FMT
    kernel<dates_1900_2024, fmt_roundtrip_message, agree_roundtrip_message>(
        "tprintf_roundtrip/1900-2024/fmt"),
#endif
    kernel<dates_1900_2024, ours_scoped_message, agree_scoped_message>(
        "tprintf_scoped/1900-2024/ours"),
    kernel<dates_1900_2024, snprintf_scoped_message, agree_scoped_message>(
        "tprintf_scoped/1900-2024/snprintf"),
    kernel<integers, ours_integer, agree_integer, release_scratch>("int64_v/random/ours"),
    kernel<integers, snprintf_integer, agree_integer>("int64_v/random/snprintf"),
#ifdef CORE_TIME_BENCH_FMT
    kernel<integers, fmt_integer, agree_integer>("int64_v/random/fmt"),
#endif
    kernel<long_format_values, ours_long_format, agree_long_format>(
        "long_format/20000-directives-then-1MiB/ours"),
    kernel<long_format_values, snprintf_long_format, agree_long_format>(
        "long_format/20000-directives-then-1MiB/snprintf"),
#ifdef CORE_TIME_BENCH_FMT
    kernel<long_format_values, fmt_long_format, agree_long_format>(
        "long_format/20000-directives-then-1MiB/fmt"),
#endif
};

}  // namespace

std::span<const Kernel> fmt_kernels() {
  return kernels;
}

}  // namespace bench
