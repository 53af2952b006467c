// The rows of the tables that scripts/tables/civil_tables.mjs generates from temporal-polyfill,
// for the civil package's tests. Test support: never installed.
#pragma once

#include <string_view>

#include "core/time/civil/civil.hpp"

namespace core::civil::testing {

struct Add_Date_Row {
  Date date;
  Span span;
  Overflow overflow;
  bool subtract;
  bool ok;
  Date expected;
};

struct Add_Date_Time_Row {
  Date_Time date_time;
  Span span;
  Overflow overflow;
  bool subtract;
  bool ok;
  Date_Time expected;
};

struct Date_Difference_Row {
  Date one;
  Date two;
  Difference_Options options;
  bool since;
  bool ok;
  Span expected;
};

struct Date_Time_Difference_Row {
  Date_Time one;
  Date_Time two;
  Difference_Options options;
  bool since;
  bool ok;
  Span expected;
};

struct Parse_Row {
  std::string_view text;
  bool ok;
  Span span;
  std::string_view written;  // as Temporal writes the span read
};

struct Round_Row {
  Span span;
  Round_Options options;
  bool relative;  // to `relative_to`, or with days of 24 hours
  Date relative_to;
  bool ok;
  Span expected;
};

struct Write_Row {
  Span span;
  std::string_view text;
};

#include "core/time/civil/temporal_tables.inc"

}  // namespace core::civil::testing
