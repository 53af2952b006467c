// Test support for the readers: text in a heap block of exactly its length, so that
// AddressSanitizer reports any read past it. Not installed.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace core::time::test_support {

class Exact_Text {
 public:
  explicit Exact_Text(std::string_view text)
      : bytes_(std::make_unique<char[]>(text.size())), size_(text.size()) {
    if (size_ != 0) std::memcpy(bytes_.get(), text.data(), size_);
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

}  // namespace core::time::test_support
