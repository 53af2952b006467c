// The report of an operator whose result leaves the range of its type. This package sits below
// the runtime, so it writes the line itself, in the runtime's form for a failed assertion.
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

#include "core/time/time.hpp"

namespace core::time::detail {
namespace {

// Appends `text` to `line` at `length`, as much of it as fits.
void append(std::span<char> line, std::size_t& length, std::string_view text) noexcept {
  const std::size_t count = std::min(text.size(), line.size() - length);
  std::memcpy(line.data() + length, text.data(), count);
  length += count;
}

void append_decimal(std::span<char> line, std::size_t& length, int32_t value) noexcept {
  std::array<char, 11> digits{};  // 2^31 has 10 digits
  std::size_t first = digits.size();
  auto magnitude = static_cast<uint32_t>(value < 0 ? 0 - static_cast<uint32_t>(value)
                                                   : static_cast<uint32_t>(value));
  do {
    digits[--first] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--first] = '-';
  append(line, length, {digits.data() + first, digits.size() - first});
}

// Stops the process with an illegal-instruction fault (SIGILL), as the reports promise: on x86-64
// __builtin_trap is one (ud2), but on aarch64 it is a breakpoint (brk, SIGTRAP), so there the
// permanently undefined instruction is executed instead.
[[noreturn]] void illegal_instruction() noexcept {
#if defined(__aarch64__)
  asm volatile("udf #0");
  __builtin_unreachable();
#else
  __builtin_trap();
#endif
}

}  // namespace

void report_overflow(const char* message, Call_Site site) noexcept {
  std::array<char, 512> line{};
  std::size_t length = 0;
  append(line, length, site.file == nullptr ? "" : site.file);
  append(line, length, "(");
  append_decimal(line, length, site.line);
  append(line, length, ":");
  append_decimal(line, length, site.column);
  append(line, length, ") runtime assertion: ");
  append(line, length, message);
  append(line, length, "\n");
  // Nothing to do about a failed write: the trap follows either way.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), length);
  illegal_instruction();
}

}  // namespace core::time::detail
