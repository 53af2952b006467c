/*
 * Checks the runtime type descriptions from two sides: the predicates that sort kinds into
 * integers, signed integers and text, and the description of a real struct. The first test walks a
 * table with one row for each kind. The second goes from a named type to its record and fields,
 * then uses each field's offset to fetch the value from the raw bytes of a known object, so that
 * the metadata is tested against data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "base/runtime/runtime.hpp"

namespace base::runtime {
namespace {

// The categories are ranges of the enumeration; a kind added or moved to the wrong place shows
// here.
struct Kind_Case {
  Type_Kind kind;
  bool integer;
  bool signed_integer;
  bool text;
};

TEST(TypeKind, EachKindFallsInItsCategories) {
  const Kind_Case cases[] = {
      {Type_Kind::I8, true, true, false},          {Type_Kind::I16, true, true, false},
      {Type_Kind::I32, true, true, false},         {Type_Kind::I64, true, true, false},
      {Type_Kind::U8, true, false, false},         {Type_Kind::U16, true, false, false},
      {Type_Kind::U32, true, false, false},        {Type_Kind::U64, true, false, false},
      {Type_Kind::Rune, false, false, false},      {Type_Kind::F32, false, false, false},
      {Type_Kind::F64, false, false, false},       {Type_Kind::Bool, false, false, false},
      {Type_Kind::String, false, false, true},     {Type_Kind::Std_String, false, false, true},
      {Type_Kind::Char_Array, false, false, true}, {Type_Kind::Cstring, false, false, true},
      {Type_Kind::Pointer, false, false, false},   {Type_Kind::Type_Id, false, false, false},
      {Type_Kind::Any, false, false, false},       {Type_Kind::Enum, false, false, false},
      {Type_Kind::Record, false, false, false},    {Type_Kind::Named, false, false, false},
  };
  // Named has the value 21 and the table 22 rows; a kind inserted before Named without a row here
  // stops the build.
  static_assert(std::size(cases) == static_cast<size_t>(Type_Kind::Named) + 1);
  for (const Kind_Case& c : cases) {
    // The three checks run for every row from the same lines, so the trace adds the number of the
    // kind that failed.
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind));
    EXPECT_EQ(is_integer(c.kind), c.integer);
    EXPECT_EQ(is_signed_integer(c.kind), c.signed_integer);
    EXPECT_EQ(is_text(c.kind), c.text);
  }
}

// The record description of a location reads back each field of a value through its offset.
TEST(TypeInfo, SourceCodeLocationFieldsReadTheValue) {
  const Source_Code_Location location{"a/file.cpp", 12, 34, "procedure"};
  const Type_Info* named = type_info_of<Source_Code_Location>;
  ASSERT_EQ(named->kind, Type_Kind::Named);
  EXPECT_EQ(named->name, "Source_Code_Location");
  const Type_Info* record = named->base;
  // Fatal, unlike the EXPECT checks, because the lines below read through this pointer and index
  // four fields.
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->kind, Type_Kind::Record);
  ASSERT_EQ(record->fields.size(), 4u);

  const auto* bytes = reinterpret_cast<const std::byte*>(&location);
  const auto text_at = [&](const Record_Field& field) {
    EXPECT_EQ(field.type, type_info_of<std::string_view>);
    std::string_view value;
    // Copied out rather than read through a cast pointer, so that neither alignment nor aliasing
    // rules matter.
    std::memcpy(&value, bytes + field.offset, sizeof value);
    return value;
  };
  const auto number_at = [&](const Record_Field& field) {
    EXPECT_EQ(field.type, type_info_of<int32_t>);
    int32_t value = 0;
    std::memcpy(&value, bytes + field.offset, sizeof value);
    return value;
  };
  EXPECT_EQ(record->fields[0].name, "file_path");
  EXPECT_EQ(text_at(record->fields[0]), "a/file.cpp");
  EXPECT_EQ(record->fields[1].name, "line");
  EXPECT_EQ(number_at(record->fields[1]), 12);
  EXPECT_EQ(record->fields[2].name, "column");
  EXPECT_EQ(number_at(record->fields[2]), 34);
  EXPECT_EQ(record->fields[3].name, "procedure");
  EXPECT_EQ(text_at(record->fields[3]), "procedure");
}

}  // namespace
}  // namespace base::runtime
