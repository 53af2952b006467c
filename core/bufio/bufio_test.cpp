/*
 * Exercises the buffered writer against a recording target, which logs the size and text of what
 * reaches it and can be told to take fewer bytes or to name an error. The fixture puts a fresh
 * writer over a 1024-byte array in front of such a target, so the expected write sizes follow from
 * that length. Later tests compare writing into reserved room with plain writes, drive the writer
 * through its stream interface, and use a recording allocator to see when the buffer is given
 * back.
 */
#include "core/bufio/bufio.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/stream_testing.hpp"

namespace core::bufio {
namespace {

using io::Stream_Error;
using io::Stream_Mode;
using io::test_support::Recording_Stream;

// The span only borrows the text. A temporary string passed here lives to the end of the full
// expression, long enough for the write that reads it.
std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span{text.data(), text.size()});
}

// A writer with a 1024-byte buffer in front of a recording target.
struct Writer_Fixture : ::testing::Test {
  Recording_Stream target;
  std::array<std::byte, 1024> storage{};
  Buffered_Writer w;
  // The writer borrows `storage` and points at `target`; both are members beside it, so they last
  // as long as it does.
  void SetUp() override { writer_init_with_buf(w, target.stream(), storage); }

  // Writes `total` bytes in pieces of `piece` bytes; returns the bytes taken.
  int64_t write_pieces(int64_t total, int64_t piece) {
    int64_t taken = 0;
    for (int64_t done = 0; done < total; done += piece) {
      // The last piece is cut to what remains: 1024 bytes in tens are 102 pieces of 10 and one of
      // 4.
      const std::string text(static_cast<size_t>(std::min(piece, total - done)), 'a');
      taken += writer_write(w, bytes_of(text)).n;
    }
    return taken;
  }
};

TEST_F(Writer_Fixture, AFullBufferGoesOutInOneWrite) {
  EXPECT_EQ(write_pieces(1024, 10), 1024);
  // A piece that exactly fills the free space still fits, so the full buffer waits for a flush.
  EXPECT_TRUE(target.writes.empty());
  EXPECT_EQ(writer_buffered(w), 1024);
  EXPECT_EQ(writer_available(w), 0);
  EXPECT_EQ(writer_flush(w), Stream_Error::None);
  EXPECT_EQ(target.writes, std::vector<int64_t>{1024});
  EXPECT_EQ(writer_flush(w), Stream_Error::None);  // nothing buffered: no write
  EXPECT_EQ(target.writes.size(), 1u);
}

TEST_F(Writer_Fixture, OneByteMoreThanTheBufferTakesTwoWrites) {
  // After 102 pieces, 1020 bytes wait. The last piece has 5: four fill the buffer, which goes out,
  // and one stays for the flush.
  EXPECT_EQ(write_pieces(1025, 10), 1025);
  EXPECT_EQ(writer_flush(w), Stream_Error::None);
  EXPECT_EQ(target.writes, (std::vector<int64_t>{1024, 1}));
  EXPECT_EQ(target.text.size(), 1025u);
}

TEST_F(Writer_Fixture, ALongPieceIntoAnEmptyBufferGoesStraightThrough) {
  EXPECT_EQ(write_pieces(3000, 3000), 3000);
  EXPECT_EQ(target.writes, std::vector<int64_t>{3000});
  EXPECT_EQ(writer_buffered(w), 0);
}

TEST_F(Writer_Fixture, ALongPieceTopsUpAPartlyFilledBufferFirst) {
  write_pieces(100, 100);
  EXPECT_EQ(write_pieces(3000, 3000), 3000);
  // 924 bytes top up the 100 already waiting. The other 2076 find an empty buffer and go out in
  // one write.
  EXPECT_EQ(target.writes, (std::vector<int64_t>{1024, 2076}));
}

TEST_F(Writer_Fixture, TheFirstTargetErrorSticksAndLaterTextIsDropped) {
  target.write_error = Stream_Error::Unknown;
  target.accept_per_write = 0;
  write_pieces(10, 10);
  EXPECT_EQ(writer_flush(w), Stream_Error::Unknown);
  EXPECT_EQ(w.last_error, Stream_Error::Unknown);
  const io::Stream_Result later = writer_write(w, bytes_of(std::string(2000, 'b')));
  EXPECT_EQ(later.n, 0);
  EXPECT_EQ(later.error, Stream_Error::Unknown);
  EXPECT_EQ(writer_flush(w), Stream_Error::Unknown);
  EXPECT_EQ(target.writes.size(), 1u);  // only the first flush reached the target

  // The reset also drops the ten bytes that the failed flush left behind, so "ok" is all the
  // target ends up with.
  writer_reset(w, target.stream());
  target.write_error = Stream_Error::None;
  target.accept_per_write = -1;
  EXPECT_EQ(writer_buffered(w), 0);
  EXPECT_EQ(writer_write(w, bytes_of("ok")).error, Stream_Error::None);
  EXPECT_EQ(writer_flush(w), Stream_Error::None);
  EXPECT_EQ(target.text, "ok");
}

TEST_F(Writer_Fixture, AShortFlushKeepsTheUnwrittenTailAtTheFront) {
  writer_write(w, bytes_of("0123456789"));
  target.accept_per_write = 4;
  // The target takes 4 of 10 bytes and names no error, so the writer supplies one. The remaining 6
  // move to the front.
  EXPECT_EQ(writer_flush(w), Stream_Error::Short_Write);
  EXPECT_EQ(target.text, "0123");
  EXPECT_EQ(writer_buffered(w), 6);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(storage.data()), 6), "456789");
}

TEST_F(Writer_Fixture, ATargetThatTakesNothingEndsTheWriteWithShortWrite) {
  target.accept_per_write = 0;
  // The piece exceeds the empty buffer and goes straight to the target, where no progress ends the
  // write rather than repeating it.
  const io::Stream_Result r = writer_write(w, bytes_of(std::string(3000, 'c')));
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.error, Stream_Error::Short_Write);
}

// Room is lent only where a piece fits the free buffer and no error has stuck; the pieces reach
// the target in the same writes as plain writes send them, and the same bytes stay buffered.
TEST(Writer, ReservedRoomHasTheEffectsOfAWrite) {
  // With 8-byte buffers, the first two pieces fill one exactly, the empty piece fits even then,
  // and "i" forces it out. The 17-byte piece adds 7 to that "i" and sends its other 10 directly.
  const std::string_view pieces[] = {"abc", "defgh", "", "i", "jklmnopqrstuvwxyz", "12", "345678"};
  // -1 lets the target take everything; 3 makes the first write of 8 fall short, so the error
  // sticks early and both writers must drop the same later pieces.
  for (const int64_t accept : {int64_t{-1}, int64_t{3}}) {
    SCOPED_TRACE(accept);
    Recording_Stream plain_target;
    Recording_Stream reserving_target;
    plain_target.accept_per_write = reserving_target.accept_per_write = accept;
    std::array<std::byte, 8> plain_storage;
    std::array<std::byte, 8> reserving_storage;
    Buffered_Writer plain;
    Buffered_Writer reserving;
    writer_init_with_buf(plain, plain_target.stream(), plain_storage);
    writer_init_with_buf(reserving, reserving_target.stream(), reserving_storage);
    io::test_support::Room_Writer room_writer{
        writer_to_reserver(reserving),
        [&](std::string_view piece) { return writer_write(reserving, bytes_of(piece)).n; }};
    for (const std::string_view piece : pieces) {
      EXPECT_EQ(room_writer.write(piece), writer_write(plain, bytes_of(piece)).n);
    }
    // Bytes placed in reserved room count as buffered only once committed, so this precedes the
    // comparisons.
    room_writer.settle();
    EXPECT_EQ(reserving_target.pieces, plain_target.pieces);
    EXPECT_EQ(reserving.last_error, plain.last_error);
    EXPECT_EQ(writer_buffered(reserving), writer_buffered(plain));
    EXPECT_EQ(writer_flush(reserving), writer_flush(plain));
    EXPECT_EQ(reserving_target.pieces, plain_target.pieces);
  }
}

TEST_F(Writer_Fixture, LendsFreeBufferUntilAnErrorSticks) {
  writer_write(w, bytes_of("abc"));
  EXPECT_EQ(writer_reserve(w, 1).size(), 1021u);  // all the free buffer, however little is asked
  const std::span<std::byte> room = writer_reserve(w, 1021);
  ASSERT_EQ(room.size(), 1021u);
  EXPECT_EQ(room.data(), storage.data() + 3);
  // One byte more than is free gets no room, and the buffer is not flushed to make some.
  EXPECT_TRUE(writer_reserve(w, 1022).empty());
  room[0] = std::byte{'d'};
  // Only the committed byte joins the three buffered ones; the rest of the lent room stays free.
  writer_commit(w, 1);
  EXPECT_EQ(writer_buffered(w), 4);
  target.write_error = Stream_Error::Unknown;
  // The target takes all four bytes and still names an error. The refusal below therefore comes
  // from the stuck error, not from a lack of space.
  EXPECT_EQ(writer_flush(w), Stream_Error::Unknown);
  EXPECT_EQ(target.text, "abcd");
  EXPECT_TRUE(writer_reserve(w, 1).empty());  // a writer whose error stuck sees every write
}

TEST_F(Writer_Fixture, TheStreamAnswersItsFourModes) {
  const io::Stream s = writer_to_writer(w);
  const io::Stream_Mode_Set modes = io::query(s);
  EXPECT_EQ(modes, io::make_mode_set({Stream_Mode::Flush, Stream_Mode::Write, Stream_Mode::Destroy,
                                      Stream_Mode::Query}));
  EXPECT_EQ(io::write_string(s, "via stream").n, 10);
  EXPECT_EQ(io::flush(s), Stream_Error::None);
  EXPECT_EQ(target.text, "via stream");
  EXPECT_EQ(s.procedure(s.data, Stream_Mode::Read, {}, 0, io::Seek_From::Start).error,
            Stream_Error::Unsupported);
}

// Records the blocks it is asked to free.
struct Freeing_Allocator {
  std::vector<void*> freed;
  static base::runtime::Allocator_Result procedure(void* data, base::runtime::Allocator_Mode mode,
                                                   int64_t, int64_t, void* old_memory, int64_t,
                                                   base::runtime::Source_Code_Location) {
    if (mode == base::runtime::Allocator_Mode::Free) {
      // Blocks are noted, not released, which lets a plain array play the part of an owned buffer.
      static_cast<Freeing_Allocator*>(data)->freed.push_back(old_memory);
    }
    return {};
  }
};

TEST_F(Writer_Fixture, DestroyReleasesAnOwnedBufferOnly) {
  writer_destroy(w);  // borrowed: nothing to release
  EXPECT_EQ(w.buffer.data(), nullptr);

  Freeing_Allocator owner;
  writer_init_with_buf(w, target.stream(), storage);
  // Set after the init, which makes the writer a borrower; with an allocator present, destroying
  // returns the buffer to it.
  w.buffer_allocator = {&Freeing_Allocator::procedure, &owner};
  const io::Stream s = writer_to_writer(w);
  s.procedure(s.data, Stream_Mode::Destroy, {}, 0, io::Seek_From::Start);
  EXPECT_EQ(owner.freed, std::vector<void*>{storage.data()});
  // The record is cleared along with the buffer, so a second destroy would find nothing to
  // release.
  EXPECT_EQ(w.buffer_allocator.procedure, nullptr);
  EXPECT_EQ(writer_available(w), 0);
}

}  // namespace
}  // namespace core::bufio
