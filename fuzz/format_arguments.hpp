// Argument lists for the formatter's fuzz targets, read from the front of an input: a count,
// then a kind byte and the value's bytes for each argument (fuzz/seeds.py writes them).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/runtime/runtime.hpp"
#include "core/fmt/fmt.hpp"

namespace fuzz_arguments {

using base::runtime::Source_Code_Location;
using core::fmt::Argument;
using core::fmt::make_argument;

// Inclusive upper bound of the argument count, and the size of both arrays in `Argument_List`.
inline constexpr std::size_t MOST_ARGUMENTS = 8;

// Storage for one argument of any kind this fuzzer makes; the Argument points into it.
struct Slot {
  int8_t i8;
  int16_t i16;
  int32_t i32;
  int64_t i64;
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  int plain_int;
  bool boolean;
  // Owns the characters that `view` refers to, so it must not change once the argument is made.
  std::string text;
  std::string_view view;
  core::time::Time instant;
  core::time::Duration duration;
  core::time::Month month;
  Source_Code_Location location;
  const void* address;
  const int64_t* typed_address;
  Argument nested;
};

// The order is part of the input format: a drawn byte is reduced modulo the 20 real kinds, so 45
// becomes 5, `U16`. Reordering or inserting a kind changes what existing inputs mean, and `Count`
// must stay last because it sets the range.
enum class Kind : uint8_t {
  I8,
  I16,
  I32,
  I64,
  U8,
  U16,
  U32,
  U64,
  Int,
  Bool,
  String_View,
  String,
  Time,
  Duration,
  Month,
  Location,
  Untyped_Pointer,
  Typed_Pointer,
  Nested,
  Absent,
  Count
};

// Draws a kind, then its value, and stores the value in `slot` before wrapping it. The slot must
// outlive the returned Argument and serve no other one meanwhile. Exhausted input still gives a
// valid argument: kind 0, an `I8` holding its minimum, -128.
inline Argument make_slot_argument(Slot& slot, FuzzedDataProvider& input) {
  const auto kind = static_cast<Kind>(
      input.ConsumeIntegralInRange<uint8_t>(0, static_cast<uint8_t>(Kind::Count) - 1));
  switch (kind) {
    case Kind::I8:
      // The assignment yields the slot's own field, so the argument is made from lasting storage
      // and not from a temporary. The other kinds rely on the same thing.
      return make_argument(slot.i8 = input.ConsumeIntegral<int8_t>());
    case Kind::I16:
      return make_argument(slot.i16 = input.ConsumeIntegral<int16_t>());
    case Kind::I32:
      return make_argument(slot.i32 = input.ConsumeIntegral<int32_t>());
    case Kind::I64:
      return make_argument(slot.i64 = input.ConsumeIntegral<int64_t>());
    case Kind::U8:
      return make_argument(slot.u8 = input.ConsumeIntegral<uint8_t>());
    case Kind::U16:
      return make_argument(slot.u16 = input.ConsumeIntegral<uint16_t>());
    case Kind::U32:
      return make_argument(slot.u32 = input.ConsumeIntegral<uint32_t>());
    case Kind::U64:
      return make_argument(slot.u64 = input.ConsumeIntegral<uint64_t>());
    case Kind::Int:
      return make_argument(slot.plain_int = input.ConsumeIntegral<int>());
    case Kind::Bool:
      return make_argument(slot.boolean = input.ConsumeBool());
    case Kind::String_View:
      // The string is stored first because the view is taken over its characters.
      slot.text = input.ConsumeRandomLengthString(64);
      return make_argument(slot.view = slot.text);
    case Kind::String:
      return make_argument(slot.text = input.ConsumeRandomLengthString(64));
    case Kind::Time:
      return make_argument(slot.instant = {input.ConsumeIntegral<int64_t>()});
    case Kind::Duration:
      return make_argument(slot.duration = core::time::Duration{input.ConsumeIntegral<int64_t>()});
    case Kind::Month:  // any value, named or not
      return make_argument(slot.month = core::time::Month{input.ConsumeIntegral<int64_t>()});
    case Kind::Location:
      slot.text = input.ConsumeRandomLengthString(32);
      // Braced initialisers run left to right, so the line is drawn before the column; either may
      // be negative.
      slot.location = {slot.text, input.ConsumeIntegral<int32_t>(),
                       input.ConsumeIntegral<int32_t>(), "procedure"};
      return make_argument(slot.location);
    case Kind::Untyped_Pointer:
      // Rendered as an address and never followed.
      slot.address = reinterpret_cast<const void*>(input.ConsumeIntegral<uintptr_t>());
      return make_argument(slot.address);
    case Kind::Typed_Pointer:
      // The pointer gets a real target inside the slot, so following it reads a valid integer.
      slot.i64 = input.ConsumeIntegral<int64_t>();
      return make_argument(slot.typed_address = &slot.i64);
    case Kind::Nested:
      slot.i64 = input.ConsumeIntegral<int64_t>();
      // Two levels, both kept in the slot: the inner argument wraps `i64` and the outer one wraps
      // `nested`.
      return make_argument(slot.nested = make_argument(slot.i64));
    case Kind::Absent:
    // Never drawn, since the range ends one below it; listed so that the switch names every
    // enumerator.
    case Kind::Count:
      break;
  }
  return Argument{};
}

// The arguments at the front of `input`, whose values live in the list.
class Argument_List {
 public:
  explicit Argument_List(FuzzedDataProvider& input)
      : count_(input.ConsumeIntegralInRange<std::size_t>(0, MOST_ARGUMENTS)) {
    // Each argument gets the slot of the same index, so no value overwrites another's.
    for (std::size_t i = 0; i < count_; ++i) arguments_[i] = make_slot_argument(slots_[i], input);
  }
  // A copied list would hold arguments that still point into the slots of the original.
  Argument_List(const Argument_List&) = delete;
  Argument_List& operator=(const Argument_List&) = delete;

  // Views the list's own array, so it is valid only while the list lives; a count of 0 gives an
  // empty span.
  [[nodiscard]] std::span<const Argument> span() const { return {arguments_.data(), count_}; }

 private:
  std::size_t count_;
  std::array<Slot, MOST_ARGUMENTS> slots_{};
  std::array<Argument, MOST_ARGUMENTS> arguments_{};
};

}  // namespace fuzz_arguments
