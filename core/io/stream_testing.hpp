// A stream for tests: it records every call it receives and can be told to fail.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/io.hpp"

namespace core::io::test_support {

struct Recording_Stream {
  std::string text;                 // every byte accepted, in order
  std::vector<int64_t> writes;      // the size of each Write call received
  std::vector<std::string> pieces;  // the bytes of each Write call received, accepted or not
  int64_t flushes = 0;
  int64_t accept_per_write = -1;                  // at most this many bytes per write; -1: all
  Stream_Error write_error = Stream_Error::None;  // reported by every write

  Stream stream() { return {&procedure, this}; }

  static Stream_Result procedure(void* data, Stream_Mode mode, std::span<std::byte> p, int64_t,
                                 Seek_From) {
    auto& self = *static_cast<Recording_Stream*>(data);
    switch (mode) {
      case Stream_Mode::Write: {
        self.writes.push_back(std::ssize(p));
        self.pieces.emplace_back(reinterpret_cast<const char*>(p.data()), p.size());
        const int64_t accepted = self.accept_per_write < 0
                                     ? std::ssize(p)
                                     : std::min(self.accept_per_write, std::ssize(p));
        self.text.append(reinterpret_cast<const char*>(p.data()), static_cast<size_t>(accepted));
        return {accepted, self.write_error};
      }
      case Stream_Mode::Flush:
        ++self.flushes;
        return {0, Stream_Error::None};
      case Stream_Mode::Query:
        return {make_mode_set({Stream_Mode::Write, Stream_Mode::Flush, Stream_Mode::Query}).bits,
                Stream_Error::None};
      default:
        return {0, Stream_Error::Unsupported};
    }
  }
};

}  // namespace core::io::test_support
