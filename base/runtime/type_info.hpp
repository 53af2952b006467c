// Type descriptions: what the formatter may know of a value it is handed as a bare pointer.
//
// Every supported C++ type has one constant `Type_Info`, reached through
// `type_info_of<T>`; its address is the type's identity, the same in every translation unit.
// A description tells the kind of the type (the categories are contiguous ranges of
// `Type_Kind`, so one comparison tests a category), the size of a value, a printable name and,
// by kind, the underlying type of a named type, the integer type and the enumerators of an
// enumeration, the element of a pointer, or the fields of a record. All of it is built at
// compile time; nothing is registered at start-up.
//
//   const Type_Info* t = base::runtime::type_info_of<int8_t>;
//   // t->kind == Type_Kind::I8, t->size == 1, t->name == "i8", is_signed_integer(t->kind)
//
// A type of another package is described by specialising `Type_Of` where that type is
// visible, with a member `static constexpr Type_Info info`:
//
//   template <>
//   struct base::runtime::Type_Of<my::Colour> {
//     static constexpr Enum_Value values[] = {{"Red", 0}, {"Green", 1}};
//     static constexpr Type_Info enumeration{.kind = Type_Kind::Enum, .size = 1,
//                                            .base = type_info_of<uint8_t>, .enumerators = values};
//     static constexpr Type_Info info{.kind = Type_Kind::Named, .size = 1, .name = "Colour",
//                                     .base = &enumeration};
//   };
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

enum class Type_Kind : uint8_t {
  // Integers: signed then unsigned, each by size.
  I8,
  I16,
  I32,
  I64,
  U8,
  U16,
  U32,
  U64,
  Rune,  // char32_t
  F32,
  F64,
  Bool,
  // Text.
  String,      // std::string_view
  Std_String,  // std::string
  Char_Array,  // char[N]: the text before the first NUL, at most N bytes
  Cstring,     // const char*: zero-terminated, null reads as empty
  Pointer,     // `base` is the element; null for an untyped pointer
  Type_Id,     // const Type_Info*: a value that names a type
  Any,         // a (value, type) pair that stands for the value it holds
  Enum,        // `base` is the integer type, `enumerators` the names in declaration order
  Record,      // `fields`
  Named,       // `name` is the declared name, `base` the underlying type
};

[[nodiscard]] constexpr bool is_integer(Type_Kind k) noexcept {
  return k >= Type_Kind::I8 && k <= Type_Kind::U64;
}
[[nodiscard]] constexpr bool is_signed_integer(Type_Kind k) noexcept {
  return k >= Type_Kind::I8 && k <= Type_Kind::I64;
}
[[nodiscard]] constexpr bool is_text(Type_Kind k) noexcept {
  return k >= Type_Kind::String && k <= Type_Kind::Cstring;
}

struct Type_Info;

struct Enum_Value {
  std::string_view name;
  int64_t value;  // the bit pattern of an unsigned value above INT64_MAX
};

struct Record_Field {
  std::string_view name;
  const Type_Info* type;
  int64_t offset;  // bytes from the start of the record
};

struct Type_Info {
  Type_Kind kind;
  int64_t size;                                  // bytes of one value
  std::string_view name = {};                    // empty for a typed pointer: "^" and the element's
  const Type_Info* base = nullptr;               // see Type_Kind
  std::span<const Enum_Value> enumerators = {};  // Enum
  std::span<const Record_Field> fields = {};     // Record
};

// The description of T; specialised for every supported type. An unsupported type stops the
// compilation here.
template <class T>
struct Type_Of {
  static_assert(sizeof(T) == 0, "no type description: specialise base::runtime::Type_Of<T>");
};

template <class T>
inline constexpr const Type_Info* type_info_of = &Type_Of<std::remove_cv_t<T>>::info;

// Scalars. C++ `int` is "int"; the other integer widths are spelt by size and signedness, and
// the two 64-bit C++ types share their names.
template <>
struct Type_Of<signed char> {
  static constexpr Type_Info info{.kind = Type_Kind::I8, .size = sizeof(signed char), .name = "i8"};
};
template <>
struct Type_Of<short> {
  static constexpr Type_Info info{.kind = Type_Kind::I16, .size = sizeof(short), .name = "i16"};
};
template <>
struct Type_Of<int> {
  static constexpr Type_Info info{.kind = Type_Kind::I32, .size = sizeof(int), .name = "int"};
};
template <>
struct Type_Of<long> {
  static constexpr Type_Info info{.kind = Type_Kind::I64, .size = sizeof(long), .name = "i64"};
};
template <>
struct Type_Of<long long> {
  static constexpr Type_Info info{.kind = Type_Kind::I64, .size = sizeof(long long), .name = "i64"};
};
template <>
struct Type_Of<unsigned char> {
  static constexpr Type_Info info{
      .kind = Type_Kind::U8, .size = sizeof(unsigned char), .name = "u8"};
};
template <>
struct Type_Of<unsigned short> {
  static constexpr Type_Info info{
      .kind = Type_Kind::U16, .size = sizeof(unsigned short), .name = "u16"};
};
template <>
struct Type_Of<unsigned> {
  static constexpr Type_Info info{.kind = Type_Kind::U32, .size = sizeof(unsigned), .name = "u32"};
};
template <>
struct Type_Of<unsigned long> {
  static constexpr Type_Info info{
      .kind = Type_Kind::U64, .size = sizeof(unsigned long), .name = "u64"};
};
template <>
struct Type_Of<unsigned long long> {
  static constexpr Type_Info info{
      .kind = Type_Kind::U64, .size = sizeof(unsigned long long), .name = "u64"};
};
template <>
struct Type_Of<char32_t> {
  static constexpr Type_Info info{
      .kind = Type_Kind::Rune, .size = sizeof(char32_t), .name = "rune"};
};
template <>
struct Type_Of<float> {
  static constexpr Type_Info info{.kind = Type_Kind::F32, .size = sizeof(float), .name = "f32"};
};
template <>
struct Type_Of<double> {
  static constexpr Type_Info info{.kind = Type_Kind::F64, .size = sizeof(double), .name = "f64"};
};
template <>
struct Type_Of<bool> {
  static constexpr Type_Info info{.kind = Type_Kind::Bool, .size = sizeof(bool), .name = "bool"};
};

// Text: every form is a "string" but the zero-terminated pointer.
template <>
struct Type_Of<std::string_view> {
  static constexpr Type_Info info{
      .kind = Type_Kind::String, .size = sizeof(std::string_view), .name = "string"};
};
template <>
struct Type_Of<std::string> {
  static constexpr Type_Info info{
      .kind = Type_Kind::Std_String, .size = sizeof(std::string), .name = "string"};
};
template <size_t N>
struct Type_Of<char[N]> {
  static constexpr Type_Info info{.kind = Type_Kind::Char_Array, .size = N, .name = "string"};
};
template <>
struct Type_Of<const char*> {
  static constexpr Type_Info info{
      .kind = Type_Kind::Cstring, .size = sizeof(const char*), .name = "cstring"};
};
template <>
struct Type_Of<char*> : Type_Of<const char*> {};

// Pointers: untyped ones are "rawptr"; a typed one describes its element.
template <>
struct Type_Of<const void*> {
  static constexpr Type_Info info{
      .kind = Type_Kind::Pointer, .size = sizeof(void*), .name = "rawptr"};
};
template <>
struct Type_Of<void*> : Type_Of<const void*> {};
template <class T>
struct Type_Of<T*> {
  static constexpr Type_Info info{
      .kind = Type_Kind::Pointer, .size = sizeof(T*), .base = type_info_of<T>};
};

template <>
struct Type_Of<const Type_Info*> {
  // A type identifier is a pointer, so its size is a pointer's.
  static constexpr Type_Info info{
      .kind = Type_Kind::Type_Id,
      .size = sizeof(const Type_Info*),  // NOLINT(bugprone-sizeof-expression)
      .name = "typeid"};
};

template <>
struct Type_Of<Source_Code_Location> {
  static constexpr Record_Field fields[] = {
      {"file_path", type_info_of<std::string_view>, offsetof(Source_Code_Location, file_path)},
      {"line", type_info_of<int32_t>, offsetof(Source_Code_Location, line)},
      {"column", type_info_of<int32_t>, offsetof(Source_Code_Location, column)},
      {"procedure", type_info_of<std::string_view>, offsetof(Source_Code_Location, procedure)},
  };
  static constexpr Type_Info record{
      .kind = Type_Kind::Record, .size = sizeof(Source_Code_Location), .fields = fields};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(Source_Code_Location),
                                  .name = "Source_Code_Location",
                                  .base = &record};
};

}  // namespace base::runtime

// Descriptions of the runtime's own enumerations, so that the formatter prints their names.

template <>
struct base::runtime::Type_Of<base::runtime::Allocator_Mode> {
  static constexpr Enum_Value values[] = {
      {"Alloc", 0},          {"Free", 1},       {"Free_All", 2},         {"Resize", 3},
      {"Query_Features", 4}, {"Query_Info", 5}, {"Alloc_Non_Zeroed", 6}, {"Resize_Non_Zeroed", 7},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(base::runtime::Allocator_Mode),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(base::runtime::Allocator_Mode),
                                  .name = "Allocator_Mode",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<base::runtime::Allocator_Error> {
  static constexpr Enum_Value values[] = {
      {"None", 0},
      {"Out_Of_Memory", 1},
      {"Mode_Not_Implemented", 4},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(base::runtime::Allocator_Error),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(base::runtime::Allocator_Error),
                                  .name = "Allocator_Error",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<base::runtime::Type_Kind> {
  static constexpr Enum_Value values[] = {
      {"I8", 0},       {"I16", 1},      {"I32", 2},      {"I64", 3},         {"U8", 4},
      {"U16", 5},      {"U32", 6},      {"U64", 7},      {"Rune", 8},        {"F32", 9},
      {"F64", 10},     {"Bool", 11},    {"String", 12},  {"Std_String", 13}, {"Char_Array", 14},
      {"Cstring", 15}, {"Pointer", 16}, {"Type_Id", 17}, {"Any", 18},        {"Enum", 19},
      {"Record", 20},  {"Named", 21},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(base::runtime::Type_Kind),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(base::runtime::Type_Kind),
                                  .name = "Type_Kind",
                                  .base = &enumeration};
};
