// A stream for tests: it records every call it receives and can be told to fail.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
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

// Writes pieces as the formatter does where a sink lends room: into the room held while they fit,
// several before one commit; before a piece that does not fit, the pieces held are committed
// together and the piece goes through `plain_write` (the sink's own write, returning the count
// written), and the room lent after that is held.
template <typename Plain_Write>
struct Room_Writer {
  Reserver reserver;
  Plain_Write plain_write;
  std::span<std::byte> room = {};
  int64_t held = 0;  // bytes written in `room`, not committed yet

  int64_t write(std::string_view piece) {
    if (!room.empty() && std::ssize(piece) <= std::ssize(room) - held) {
      std::memcpy(room.data() + held, piece.data(), piece.size());
      held += std::ssize(piece);
      return std::ssize(piece);
    }
    settle();
    const int64_t n = plain_write(piece);
    room = reserver.reserve(reserver.data, 1);
    return n;
  }

  void settle() {
    if (held > 0) reserver.commit(reserver.data, held);
    room = {};
    held = 0;
  }
};

template <typename Plain_Write>
Room_Writer(Reserver, Plain_Write) -> Room_Writer<Plain_Write>;

}  // namespace core::io::test_support
