/*
 * Runs the RFC 9557 reader and writer against generated rows and hand-written cases. The `read`
 * helper chains the two reading steps: text to fields, then the fields' zone name to a loaded
 * zone, then both to an instant. The grammar and refusal tests stop after the first step, so they
 * need no zone. The zones themselves are loaded once for the suite by the base fixture, and a zone
 * is identified by its index in ZONES or by the pointer behind that index.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/time/zoned/temporal_tables.hpp"
#include "core/time/zoned/zoned.hpp"

namespace {

using core::time::Time;
using core::zoned::Disambiguation;
using core::zoned::Error;
using core::zoned::Offset_Policy;
using core::zoned::Zoned;
using namespace core::zoned::testing;

// A whole minute in UTC as an instant, so that expected values are worked out by hand and do not
// pass through the zone code under test.
Time utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  return core::time::components_to_time(year, month, day, hour, minute, 0, 0).time;
}

class Rfc9557_Test : public Zones {
 protected:
  // The zone the fields name, among the loaded ones.
  static const core::tz::Zone* named(std::string_view name) {
    // An index into ZONES is also the index of its loaded handle, since the base fixture fills the
    // handles in that order. A name outside the table gives a null zone, so texts that parse
    // without error must name a zone of the table.
    for (std::size_t i = 0; i < std::size(ZONES); ++i) {
      if (ZONES[i] == name) return zone(static_cast<int>(i));
    }
    return nullptr;
  }

  // The default `{}` for the offset is the enumerator with value 0, Reject. For the disambiguation
  // the cases below expect it to act as Compatible.
  static core::zoned::Zoned_Result read(std::string_view text, Offset_Policy offset = {},
                                        Disambiguation policy = {}) {
    const core::zoned::Rfc9557_Fields fields = core::zoned::read_rfc9557(text);
    // Returns before the zone look-up, with the same zero-filled value that a failed to_zoned
    // gives, so callers can compare both kinds of failure alike.
    if (fields.error != Error::None) return {{}, fields.error};
    return core::zoned::to_zoned(named(fields.zone_name), fields, offset, policy);
  }

  static std::string write(Zoned value) {
    char text[core::zoned::MAX_RFC9557_TEXT];
    // The string is built from the returned length, so nothing here relies on a terminating zero
    // in the buffer.
    const auto [length, error, layout_error] = core::zoned::write_rfc9557(text, value);
    EXPECT_EQ(error, Error::None);
    return {text, static_cast<std::size_t>(length)};
  }
};

TEST_F(Rfc9557_Test, WritesAsTemporal) {
  for (const Write_Row& row : WRITE_ROWS) {
    SCOPED_TRACE(row.text);
    const Zoned value{Time{row.instant}, zone(row.zone)};
    EXPECT_EQ(write(value), row.text);
    // Reads with the default Reject policy, so the written offset must be one the zone has at that
    // wall clock. Equality covers the zone pointer as well, which holds because `named` and `zone`
    // hand out the same loaded handle.
    EXPECT_EQ(read(row.text), (core::zoned::Zoned_Result{value, Error::None}));
  }
}

TEST_F(Rfc9557_Test, ReadsAsTemporal) {
  for (const Read_Row& row : READ_ROWS) {
    SCOPED_TRACE(row.text);
    const auto [value, error] = read(row.text, row.offset, row.policy);
    // The rows record only whether reading succeeds, not which error is due, so the error's number
    // is printed to help with a mismatch.
    EXPECT_EQ(error == Error::None, row.ok) << static_cast<int>(error);
    // Compared for refused rows too: their expected instant has to equal that of the zero-filled
    // value, and the zone below has to be null.
    EXPECT_EQ(value.instant, Time{row.expected});
    EXPECT_EQ(value.zone, row.ok ? zone(row.zone) : nullptr);
  }
}

TEST_F(Rfc9557_Test, WritesAZeroOffsetAsANumberAndNeedsRoom) {
  EXPECT_EQ(write({utc(2024, 1, 10, 16, 0), london()}), "2024-01-10T16:00:00+00:00[Europe/London]");
  // 07:30 UTC is half an hour after New York moved from -05:00 to -04:00, so the wall clock reads
  // 03:30.
  EXPECT_EQ(write({utc(2026, 3, 8, 7, 30), new_york()}),
            "2026-03-08T03:30:00-04:00[America/New_York]");
  // One byte short: date, clock and offset take 25 bytes and the bracketed name 18, so the text
  // needs 43. The result must report that full length, not the 42 available.
  char text[42];
  EXPECT_EQ(core::zoned::write_rfc9557(text, {utc(2026, 3, 8, 7, 30), new_york()}),
            (core::zoned::Write_Result{43, Error::Buffer_Too_Small, core::layout::Error::None}));
}

// The reference note's worked examples of reading with options, in New York.
TEST_F(Rfc9557_Test, OffsetPoliciesAndDisambiguations) {
  // On 2024-11-03 the wall time 01:30 happens at 05:30 UTC (-04:00) and again at 06:30 UTC
  // (-05:00). On 2024-03-10 02:30 is skipped: read with the offset before the gap it is 07:30 UTC,
  // with the one after it 06:30 UTC. For noon at +01:00 in July, Use gives 11:00 UTC, while Prefer
  // and Ignore fall back to New York's -04:00 and give 16:00. Noon on Apia's skipped day lands on
  // 22:00 UTC, which reads noon of the 31st there.
  const struct {
    std::string_view text;
    Offset_Policy offset;
    Disambiguation policy;
    Time expected;
    Error error;
  } cases[] = {
      {"2024-11-03T01:30[America/New_York]", {}, {}, utc(2024, 11, 3, 5, 30), Error::None},
      {"2024-11-03T01:30[America/New_York]",
       {},
       Disambiguation::Later,
       utc(2024, 11, 3, 6, 30),
       Error::None},
      {"2024-11-03T01:30[America/New_York]", {}, Disambiguation::Reject, {}, Error::Repeated_Time},
      {"2024-03-10T02:30[America/New_York]", {}, {}, utc(2024, 3, 10, 7, 30), Error::None},
      {"2024-03-10T02:30[America/New_York]",
       {},
       Disambiguation::Earlier,
       utc(2024, 3, 10, 6, 30),
       Error::None},
      {"2024-03-10T02:30[America/New_York]", {}, Disambiguation::Reject, {}, Error::Skipped_Time},
      {"2024-11-03T01:30-05:00[America/New_York]", {}, {}, utc(2024, 11, 3, 6, 30), Error::None},
      {"2024-11-03T01:30-05:00[America/New_York]",
       Offset_Policy::Ignore,
       {},
       utc(2024, 11, 3, 5, 30),
       Error::None},
      {"2024-07-01T12:00+01:00[America/New_York]", {}, {}, {}, Error::Offset_Mismatch},
      {"2024-07-01T12:00+01:00[America/New_York]",
       Offset_Policy::Use,
       {},
       utc(2024, 7, 1, 11, 0),
       Error::None},
      {"2024-07-01T12:00+01:00[America/New_York]",
       Offset_Policy::Prefer,
       {},
       utc(2024, 7, 1, 16, 0),
       Error::None},
      {"2024-07-01T12:00+01:00[America/New_York]",
       Offset_Policy::Ignore,
       {},
       utc(2024, 7, 1, 16, 0),
       Error::None},
      {"2024-07-01T12:00Z[America/New_York]", Offset_Policy::Reject, Disambiguation::Reject,
       utc(2024, 7, 1, 12, 0), Error::None},
      {"2024-07-01T12:00-00:00[America/New_York]", {}, {}, {}, Error::Offset_Mismatch},
      {"2011-12-30T12:00[Pacific/Apia]", {}, {}, utc(2011, 12, 30, 22, 0), Error::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [value, error] = read(c.text, c.offset, c.policy);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(value.instant, c.expected);
  }
}

TEST_F(Rfc9557_Test, AnnotationsAndTheGrammar) {
  // Only the first reading step runs, so the offset is not checked against the zone. Two `u-ca`
  // tags pass while neither carries "!", and fail once either does. A calendar's value may be in
  // capitals, a key may not. A well-shaped but impossible date or hour 24 is Invalid_Date_Time,
  // whereas an offset of 24 hours already breaks the grammar.
  const struct {
    std::string_view text;
    Error error;
  } cases[] = {
      {"2024-07-01T12:00:00-04:00[!America/New_York]", Error::None},
      {"2024-07-01T12:00:00-04:00[America/New_York][u-ca=iso8601]", Error::None},
      {"2024-07-01T12:00:00-04:00[America/New_York][!u-ca=ISO8601]", Error::None},
      {"2024-07-01T12:00:00-04:00[America/New_York][u-ca=hebrew]", Error::None},
      {"2024-07-01T12:00:00-04:00[America/New_York][!u-ca=hebrew]", Error::Critical_Annotation},
      {"2024-07-01T12:00:00-04:00[America/New_York][u-ca=iso8601][u-ca=hebrew]", Error::None},
      {"2024-07-01T12:00:00-04:00[America/New_York][!u-ca=iso8601][u-ca=iso8601]",
       Error::Conflicting_Calendar},
      {"2024-07-01T12:00:00-04:00[America/New_York][u-ca=iso8601][!u-ca=iso8601]",
       Error::Conflicting_Calendar},
      {"2024-07-01T12:00:00-04:00[America/New_York][knort=blargel]", Error::None},
      {"2024-07-01T12:00:00-04:00[America/New_York][!knort=blargel]", Error::Critical_Annotation},
      {"2024-07-01T12:00:00-04:00[America/New_York][Knort=blargel]", Error::Invalid_Text},
      {"2024-07-01T12:00:00-04:00[America/New_York][knort=]", Error::Invalid_Text},
      {"2024-07-01T12:00:00-04:00[America/New_York][America/Chicago]", Error::Invalid_Text},
      {"2024-07-01T12:00:00-04:00[knort=blargel][America/New_York]", Error::Invalid_Text},
      {"2024-07-01T12:00:00-04:00[+08:45]", Error::Unsupported_Zone},
      {"2024-07-01T12:00:00-04:00", Error::Missing_Zone},
      {"2024-07-01T12:00:00-04:00[../etc/passwd]", Error::Invalid_Text},
      {"2024-07-01T12:00:00-04:00[America/New_York", Error::Invalid_Text},
      {"2024-07-01T12:00:00-04:00[America/New_York]x", Error::Invalid_Text},
      {"2024-07-01 12:00:00,5-04:00[America/New_York]", Error::None},
      {"2024-07-01t12:00:00.123456789-04[America/New_York]", Error::None},
      {"2024-07-01T12:00:00.1234567891-04:00[America/New_York]", Error::Invalid_Text},
      {"2024-07-01T12:00:60-04:00[America/New_York]", Error::None},
      {"2024-02-30T12:00:00-04:00[America/New_York]", Error::Invalid_Date_Time},
      {"2024-07-01T24:00:00-04:00[America/New_York]", Error::Invalid_Date_Time},
      {"2024-07-01T12:00:00+24:00[America/New_York]", Error::Invalid_Text},
      {"2024-07-01T12[America/New_York]", Error::Invalid_Text},
      {"", Error::Invalid_Text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(core::zoned::read_rfc9557(c.text).error, c.error);
  }
  EXPECT_EQ(core::zoned::read_rfc9557("2024-07-01T12:00:00-04:00[America/New_York]").zone_name,
            "America/New_York");
  // The date, clock and offset fill bytes 0 to 24 and the bracket is byte 25, so 26 is the "!"
  // that makes the annotation critical.
  EXPECT_EQ(core::zoned::read_rfc9557("2024-07-01T12:00:00-04:00[!knort=blargel]").position, 26);
}

// A refused text names the byte at fault: the first that breaks the date and clock's fixed
// shape (in either half of it, at the text's end when it is short, a high byte included), and
// the opening of an annotation that is no zone name.
TEST_F(Rfc9557_Test, RefusalsNameTheByteAtFault) {
  // Positions count bytes from 0. In "2024-7-01T12:00[UTC]" the 7 is byte 5, and the fault is byte
  // 6, where the month's second digit should be. A bracket after the minutes is byte 16, so a bad
  // name is reported at 17, or at 18 when "!" comes first. The literals starting with a high byte
  // are split in two because a hex escape would otherwise take in the digits that follow it.
  const struct {
    std::string_view text;
    Error error;
    int64_t position;
  } cases[] = {
      {"", Error::Invalid_Text, 0},
      {"2024", Error::Invalid_Text, 4},
      {"2024-07-01T12:0", Error::Invalid_Text, 15},
      {"2024-07-01T12:00", Error::Missing_Zone, 16},
      {"2024-7-01T12:00[UTC]", Error::Invalid_Text, 6},
      {"2024-07-01X12:00[UTC]", Error::Invalid_Text, 10},
      {"2024-07-01T12-00[UTC]", Error::Invalid_Text, 13},
      {"2024-07-01T12:0\xff[UTC]", Error::Invalid_Text, 15},
      {"\xfa"
       "024-07-01T12:00[UTC]",
       Error::Invalid_Text, 0},
      {"2\xff"
       "24-07-01T12:00[UTC]",
       Error::Invalid_Text, 1},
      {"2024-07-01T12:00:6[UTC]", Error::Invalid_Text, 18},
      {"2024-07-01T12:00[America/New_York=x]", Error::Invalid_Text, 17},
      {"2024-07-01T12:00[a//b]", Error::Invalid_Text, 17},
      {"2024-07-01T12:00[a/]", Error::Invalid_Text, 17},
      {"2024-07-01T12:00[..]", Error::Invalid_Text, 17},
      {"2024-07-01T12:00[America/New_York", Error::Invalid_Text, 17},
      {"2024-07-01T12:00[!America/New_York", Error::Invalid_Text, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const core::zoned::Rfc9557_Fields fields = core::zoned::read_rfc9557(c.text);
    EXPECT_EQ(fields.error, c.error);
    EXPECT_EQ(fields.position, c.position);
  }
  // Names near the limits of the grammar that must still be accepted: a sign and digit inside a
  // name do not make it an offset, and a part that merely begins with dots is not the refused
  // "..".
  for (const std::string_view name : {"Etc/GMT+5", "..a/b", "_/a-1"}) {
    SCOPED_TRACE(name);
    // Kept in a local because zone_name is a view into this text and must not outlive it. The "!"
    // is not part of the name.
    const std::string text = "2024-07-01 12:00[!" + std::string{name} + "]";
    EXPECT_EQ(core::zoned::read_rfc9557(text).zone_name, name);
  }
}

}  // namespace
