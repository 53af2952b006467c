// Argument lists that own their values, so that a row of a test table can carry them.
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fmt/fmt.hpp"

namespace core::fmt::test_support {

// Stands for an argument with neither value nor type.
struct Absent {};

class Args {
 public:
  template <class... Values>
  explicit Args(const Values&... values) {
    (add(values), ...);
  }

  [[nodiscard]] std::span<const Argument> list() const { return list_; }

 private:
  template <class T>
  void add(const T& value) {
    auto box = std::make_shared<const T>(value);
    list_.push_back(make_argument(*box));
    boxes_.push_back(std::move(box));
  }
  // A literal is a string, as the formatter's callers pass it.
  template <size_t N>
  void add(const char (&text)[N]) {
    add(std::string_view{text, strnlen(text, N)});
  }
  void add(Absent) { list_.push_back(Argument{}); }

  std::vector<std::shared_ptr<const void>> boxes_;
  std::vector<Argument> list_;
};

// The text of `format` with `args`, through the scratch-string formatter.
inline std::string format_text(std::string_view format, const Args& args) {
  return std::string{vtprintf(format, args.list())};
}

}  // namespace core::fmt::test_support
