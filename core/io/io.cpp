/*
 * Turns each call on a stream into at most one call of its procedure. The string and byte writers
 * go through write, which alone updates the caller's counter, and to_writer rests on query. A null
 * procedure is caught before the call, so a default Stream can be passed to any of them.
 */
#include "core/io/io.hpp"

namespace core::io {
namespace {

std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span{text.data(), text.size()});
}

}  // namespace

Stream_Result write(Stream s, std::span<const std::byte> p, int64_t* n_written) noexcept {
  if (s.procedure == nullptr) return {0, Stream_Error::Unsupported};
  // The Write mode only reads from the span; Stream_Proc has one span type for every mode.
  const std::span<std::byte> bytes{const_cast<std::byte*>(p.data()), p.size()};
  const Stream_Result r = s.procedure(s.data, Stream_Mode::Write, bytes, 0, Seek_From::Start);
  // Added whatever the error, so a short write still counts what was taken: 2 of 3 bytes move a
  // counter from 15 to 17.
  if (n_written != nullptr) *n_written += r.n;
  return r;
}

Stream_Result write_string(Stream s, std::string_view text, int64_t* n_written) noexcept {
  return write(s, bytes_of(text), n_written);
}

Stream_Result write_byte(Stream s, char b, int64_t* n_written) noexcept {
  return write_string(s, {&b, 1}, n_written);
}

Stream_Error flush(Stream s) noexcept {
  if (s.procedure == nullptr) return Stream_Error::None;
  return s.procedure(s.data, Stream_Mode::Flush, {}, 0, Seek_From::Start).error;
}

Stream_Mode_Set query(Stream s) noexcept {
  if (s.procedure == nullptr) return {};
  // The mode bits travel in the answer's count; its error is dropped.
  return {s.procedure(s.data, Stream_Mode::Query, {}, 0, Seek_From::Start).n};
}

To_Writer_Result to_writer(Stream s) noexcept {
  return {s, query(s).contains(Stream_Mode::Write)};
}

}  // namespace core::io
