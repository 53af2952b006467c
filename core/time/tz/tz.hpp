// core::tz — time zones: the system's zone database read directly, instants turned into wall
// clock readings and back, and gaps and folds resolved the way the caller chooses.
//
// A `Zone` is loaded once from the zone directory (`TZDIR`, else /usr/share/zoneinfo), from TZif
// bytes the caller holds, from the process's `TZ` (or /etc/localtime), or from a POSIX TZ rule
// string. It is immutable afterwards, so any number of threads may read one zone at once, and
// its tables live in one block from the context's allocator until `destroy`, which a
// `Zone_Handle` calls when it ends:
//
//   auto [loaded, error, reason] = core::tz::load("America/New_York");
//   if (error != core::tz::Load_Error::None) return;
//   const core::tz::Zone_Handle zone{loaded};      // destroys the zone at the end of the scope
//   auto local = core::tz::local_time(zone, t);   // date_time, utc_offset, is_dst, abbreviation
//   auto [instant, kind, ok] = core::tz::to_instant(
//       zone, {{2026, 3, 8}, {2, 30, 0, 0}}, core::tz::Disambiguation::Compatible);
//   // kind == Skipped; instant is 2026-03-08T07:30:00Z, that is 03:30 EDT
//
// Transitions are whole seconds. From the last transition of a file on, its footer rule governs
// (RFC 9636); instants before the first take the zone's first time type. Leap-second records
// (the `right/` zones) are kept and reported by `leap_seconds`, and no conversion applies them.
// Look-ups never allocate; every failure is a result with an error kind. A null zone is a
// caller's fault: the look-ups stop the process with a runtime assertion report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/runtime/runtime.hpp"
#include "core/time/datetime/datetime.hpp"
#include "core/time/time.hpp"

namespace core::tz {

// ---------------------------------------------------------------------------------------------
// Rules: the POSIX TZ strings of a TZ value and of a TZif footer
// ---------------------------------------------------------------------------------------------

// When a daylight-saving change happens in a year: a day and a local time of day.
struct Rule_Date {
  enum class Kind : uint8_t {
    Julian,          // Jn: day n of 1..365, February 29 never counted
    Zero_Based,      // n: day n of 0..365, February 29 counted
    Month_Week_Day,  // Mm.w.d: weekday d (0 Sunday) of week w (5: the last) of month m
  };
  Kind kind;
  int16_t day;     // Julian and Zero_Based
  int8_t month;    // Month_Week_Day: 1..12
  int8_t week;     // 1..5
  int8_t weekday;  // 0..6
  int32_t time;    // seconds into the day, in the local time then in effect: -167 h..167 h
  friend constexpr bool operator==(Rule_Date, Rule_Date) = default;
};

// `std offset [dst [offset] [,start[/time],end[/time]]]`, offsets turned east of UTC.
struct Rule {
  std::string_view std_abbreviation;  // a view into the text parsed, or into the zone
  std::string_view dst_abbreviation;  // empty when there is no daylight saving
  int32_t std_offset;                 // seconds east of UTC
  int32_t dst_offset;                 // seconds east of UTC; std_offset + 3600 by default
  bool has_dst;
  Rule_Date start;  // daylight saving begins, in standard time
  Rule_Date end;    // daylight saving ends, in daylight time
  friend constexpr bool operator==(const Rule&, const Rule&) = default;
};

struct [[nodiscard]] Rule_Result {
  Rule rule;  // zero-filled on failure
  bool ok;
};

// Reads a whole POSIX TZ rule string, with the extensions of TZif version 3 (rule times from
// -167 h to 167 h). A daylight name without dates takes the United States' rules since 2007,
// M3.2.0,M11.1.0. Fails on anything else, trailing bytes included:
//
//   parse_rule("EST5EDT,M3.2.0,M11.1.0")   // -18000, -14400, March 2nd Sunday to November 1st
//   parse_rule("<+0330>-3:30")             // +03:30 all year, named "+0330"
Rule_Result parse_rule(std::string_view text) noexcept;

// The instants (seconds since 1970) at which daylight saving starts and ends in `year`, whose
// calendar is the rule's local one. Either may fall in the year before or after when the rule's
// times reach past the day. Exact for every year whose instants fit 64-bit seconds (about
// ±2.9·10^11); a year beyond them is refused, `ok` false and all else zero:
//
//   rule_transitions(us_eastern, 2026)    // {2026-03-08T07:00Z, 2026-11-01T06:00Z, true}
//   rule_transitions(us_eastern, 10^12)   // {0, 0, false}
struct [[nodiscard]] Rule_Year {
  int64_t start;
  int64_t end;
  bool ok;
  friend constexpr bool operator==(Rule_Year, Rule_Year) = default;
};
Rule_Year rule_transitions(const Rule& rule, int64_t year) noexcept;

// ---------------------------------------------------------------------------------------------
// Zones
// ---------------------------------------------------------------------------------------------

struct Leap_Second {
  int64_t occurrence;  // seconds since 1970, as the file counts them (leap seconds included)
  int32_t correction;  // the total correction from then on
  friend constexpr bool operator==(Leap_Second, Leap_Second) = default;
};

// A loaded zone: opaque, immutable, in one block of the allocator that was the context's at
// load, to which `destroy` returns it.
struct Zone;

enum class Load_Error : uint8_t {
  None = 0,
  No_Such_Zone,   // no file of that name in the zone directory
  Invalid_Name,   // refused before any file is opened: empty, `..`, absolute, NUL, > 255 bytes
  Malformed,      // the data is no valid TZif or rule string; see Malformed_Reason
  Out_Of_Memory,  // the context's allocator said no
  Read_Failed,    // the file exists but could not be read
};

enum class Malformed_Reason : uint8_t {
  None = 0,
  Too_Large,                 // more than MAX_ZONE_BYTES
  Bad_Magic,                 // not "TZif"
  Bad_Version,               // a version byte that is neither 0 nor a digit from '2'
  Bad_Counts,                // typecnt or charcnt 0, isutcnt or isstdcnt neither 0 nor typecnt
  Truncated,                 // shorter than its counts say
  Unsorted_Transitions,      // transition times not strictly ascending
  Index_Out_Of_Range,        // a transition's type or a type's designation index
  Bad_Type,                  // a daylight flag other than 0 or 1
  Offset_Out_Of_Range,       // a UTC offset outside -25 h..+26 h
  Unterminated_Designation,  // an abbreviation without its NUL
  Bad_Leap_Seconds,          // leap records out of order
  Bad_Footer,                // no newline-framed footer, or a rule that does not parse
};

struct [[nodiscard]] Load_Result {
  const Zone* zone;  // null on failure
  Load_Error error;
  Malformed_Reason reason;  // None unless error is Malformed
};

inline constexpr int64_t MAX_ZONE_BYTES = int64_t{1} << 20;
inline constexpr std::size_t MAX_NAME_BYTES = 255;

// The zone of an IANA name, read from `$TZDIR/name`, or /usr/share/zoneinfo/name when TZDIR is
// unset or empty. The name is checked before any file is opened (Invalid_Name), so that it
// never reaches outside the directory.
Load_Result load(std::string_view name) noexcept;

// The zone of TZif bytes the caller holds, called `name`; the bytes are not kept.
Load_Result load_from_bytes(std::span<const std::byte> bytes, std::string_view name) noexcept;

// The zone of a POSIX TZ rule string alone, for every instant; its name is the string.
Load_Result load_rule(std::string_view text) noexcept;

// The process's local zone, as the C library finds it: `TZ` as a zone name, `:name`, an absolute
// path (the environment is trusted with any file), or a rule string; /etc/localtime when TZ is
// unset; UTC when TZ is empty or names nothing usable, or /etc/localtime is missing. Errors
// come back only when memory runs out or a file that exists is malformed or unreadable.
Load_Result load_local() noexcept;

// The zone without offset or daylight saving, named "UTC".
Load_Result load_utc() noexcept;

// Returns the zone's block to the allocator it came from; nothing for null.
void destroy(const Zone* zone) noexcept;

// Owns a loaded zone and destroys it when it ends; movable, not copyable. It stands wherever a
// `const Zone*` is asked for, as long as it lives (a temporary one does not convert):
//
//   const core::tz::Zone_Handle zone{core::tz::load("Europe/Paris").zone};
//   if (!zone) return;
//   core::tz::offset_at(zone, t);
class Zone_Handle {
 public:
  Zone_Handle() noexcept = default;
  explicit Zone_Handle(const Zone* zone) noexcept;
  Zone_Handle(Zone_Handle&& other) noexcept;
  Zone_Handle& operator=(Zone_Handle&& other) noexcept;
  Zone_Handle(const Zone_Handle&) = delete;
  Zone_Handle& operator=(const Zone_Handle&) = delete;
  ~Zone_Handle();

  const Zone* get() const noexcept;
  operator const Zone*() const& noexcept;
  operator const Zone*() const&& = delete;
  explicit operator bool() const noexcept;
  // Gives the zone up to the caller, who destroys it.
  [[nodiscard]] const Zone* release() noexcept;

 private:
  const Zone* zone_ = nullptr;
};

// The zone names of the zone directory (`TZDIR`, else /usr/share/zoneinfo): the paths of its
// TZif files, sorted bytewise, without the `right/` and `posix/` copies, `localtime` or files
// that are no TZif. Symbolic links to files count; those to folders are not followed. The list
// is one block of the context's allocator, which `destroy` returns:
//
//   auto [list, error] = core::tz::list_zones();
//   for (std::string_view name : core::tz::zone_names(list)) use(name);  // "Africa/Abidjan", …
//   core::tz::destroy(list);
struct Zone_List;

struct [[nodiscard]] Zone_List_Result {
  const Zone_List* list;  // null on failure
  Load_Error error;       // No_Such_Zone when the directory cannot be opened, or Out_Of_Memory
};

Zone_List_Result list_zones() noexcept;

// The names of a list, which live as long as it; empty for null.
std::span<const std::string_view> zone_names(const Zone_List* list) noexcept;

// Returns the list's block to the allocator it came from; nothing for null.
void destroy(const Zone_List* list) noexcept;

// ---------------------------------------------------------------------------------------------
// Instant → wall clock
// ---------------------------------------------------------------------------------------------

struct [[nodiscard]] Offset_Info {
  int32_t utc_offset;  // seconds east of UTC
  bool is_dst;
  std::string_view abbreviation;  // lives as long as the zone
  friend constexpr bool operator==(Offset_Info, Offset_Info) = default;
};

struct [[nodiscard]] Local_Time {
  datetime::Date_Time date_time;  // the wall clock reading, nanoseconds included
  int32_t utc_offset;
  bool is_dst;
  std::string_view abbreviation;
  friend constexpr bool operator==(Local_Time, Local_Time) = default;
};

// What holds at `t`: a search over the transitions of one bucket of 97 days; no allocation.
Offset_Info offset_at(const Zone* zone, time::Time t) noexcept;

// The wall clock at `t`, with the offset that gives it.
Local_Time local_time(const Zone* zone, time::Time t) noexcept;

// ---------------------------------------------------------------------------------------------
// Wall clock → instant
// ---------------------------------------------------------------------------------------------

enum class Local_Kind : uint8_t {
  Unique,    // one instant reads so
  Skipped,   // in a gap: the clocks jumped over it
  Repeated,  // in a fold: the clocks read it twice
};

enum class Disambiguation : uint8_t {
  Compatible,  // a gap moves forward by its length, a fold takes the earlier instant
  Earlier,     // the earlier candidate of a gap or a fold
  Later,       // the later candidate
  Reject,      // a gap or a fold fails
};

// The candidates of a wall clock reading. Unique: `earlier` == `later`. Repeated: the instant
// under the offset before the transition and under the one after. Skipped: the reading under the
// offset after the transition (`earlier`, before the transition) and under the one before
// (`later`, after it). `transition` is the change that made the gap or the fold. A reading that
// three or more instants share, which only data whose transitions lie closer together than
// their offsets differ can make, is Repeated with the earliest and the latest of them.
struct [[nodiscard]] Resolution {
  Local_Kind kind;
  time::Time earlier;
  time::Time later;
  time::Time transition;  // zero for Unique
  bool ok;  // false, all else zero, for an invalid date-time or a candidate outside Time
  friend constexpr bool operator==(Resolution, Resolution) = default;
};

struct [[nodiscard]] Instant_Result {
  time::Time time;
  Local_Kind kind;
  bool ok;  // false for an invalid date-time, an instant outside Time, or a gap or fold rejected
  friend constexpr bool operator==(Instant_Result, Instant_Result) = default;
};

// Every instant whose wall clock reads `local`, or the gap it falls in:
//
//   core::tz::resolve(new_york, {{2026, 11, 1}, {1, 30, 0, 0}});
//   // {Repeated, 05:30Z (EDT), 06:30Z (EST), 06:00Z, true}
Resolution resolve(const Zone* zone, datetime::Date_Time local) noexcept;

// The instant of a wall clock reading, chosen by `policy` when there is no single one.
Instant_Result to_instant(const Zone* zone, datetime::Date_Time local,
                          Disambiguation policy) noexcept;

// ---------------------------------------------------------------------------------------------
// The zone itself
// ---------------------------------------------------------------------------------------------

struct Transition {
  time::Time at;
  int32_t utc_offset;  // from `at` on
  bool is_dst;
  std::string_view abbreviation;
  friend constexpr bool operator==(Transition, Transition) = default;
};

// The transitions in [from, until), the earliest first, written to `out` as far as it reaches;
// returns how many there are, so that a caller can size `out` with a first call:
//
//   core::tz::Transition changes[8];
//   int64_t n = core::tz::transitions(zone, start_of_2026, start_of_2027, changes);
int64_t transitions(const Zone* zone, time::Time from, time::Time until,
                    std::span<Transition> out) noexcept;

// The zone's name as loaded: the IANA name, the rule string, or the path that TZ gave.
std::string_view name(const Zone* zone) noexcept;

// The leap-second records of the file, oldest first; empty for most zones.
std::span<const Leap_Second> leap_seconds(const Zone* zone) noexcept;

// The footer's or the rule string's rule, whose names live as long as the zone; null when the
// zone has none (a version 1 file, or an empty footer).
const Rule* zone_rule(const Zone* zone) noexcept;

// ---------------------------------------------------------------------------------------------
// Implementation
// ---------------------------------------------------------------------------------------------

inline Zone_Handle::Zone_Handle(const Zone* zone) noexcept : zone_(zone) {}

inline Zone_Handle::Zone_Handle(Zone_Handle&& other) noexcept : zone_(other.release()) {}

inline Zone_Handle& Zone_Handle::operator=(Zone_Handle&& other) noexcept {
  if (this != &other) {
    destroy(zone_);
    zone_ = other.release();
  }
  return *this;
}

inline Zone_Handle::~Zone_Handle() {
  destroy(zone_);
}

inline const Zone* Zone_Handle::get() const noexcept {
  return zone_;
}

inline Zone_Handle::operator const Zone*() const& noexcept {
  return zone_;
}

inline Zone_Handle::operator bool() const noexcept {
  return zone_ != nullptr;
}

inline const Zone* Zone_Handle::release() noexcept {
  return std::exchange(zone_, nullptr);
}

}  // namespace core::tz

// ---------------------------------------------------------------------------------------------
// Descriptions of the enumerations above, so that the formatter prints their names ("%v" of
// Local_Kind::Skipped is "Skipped"). They live here, beside the types, because the formatter
// does not depend on this package.
// ---------------------------------------------------------------------------------------------

template <>
struct base::runtime::Type_Of<core::tz::Rule_Date::Kind> {
  static constexpr Enum_Value values[] = {
      {"Julian", 0},
      {"Zero_Based", 1},
      {"Month_Week_Day", 2},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::tz::Rule_Date::Kind),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::tz::Rule_Date::Kind),
                                  .name = "Rule_Date::Kind",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::tz::Load_Error> {
  static constexpr Enum_Value values[] = {
      {"None", 0},      {"No_Such_Zone", 1},  {"Invalid_Name", 2},
      {"Malformed", 3}, {"Out_Of_Memory", 4}, {"Read_Failed", 5},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::tz::Load_Error),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::tz::Load_Error),
                                  .name = "Load_Error",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::tz::Malformed_Reason> {
  static constexpr Enum_Value values[] = {
      {"None", 0},
      {"Too_Large", 1},
      {"Bad_Magic", 2},
      {"Bad_Version", 3},
      {"Bad_Counts", 4},
      {"Truncated", 5},
      {"Unsorted_Transitions", 6},
      {"Index_Out_Of_Range", 7},
      {"Bad_Type", 8},
      {"Offset_Out_Of_Range", 9},
      {"Unterminated_Designation", 10},
      {"Bad_Leap_Seconds", 11},
      {"Bad_Footer", 12},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::tz::Malformed_Reason),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::tz::Malformed_Reason),
                                  .name = "Malformed_Reason",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::tz::Local_Kind> {
  static constexpr Enum_Value values[] = {
      {"Unique", 0},
      {"Skipped", 1},
      {"Repeated", 2},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::tz::Local_Kind),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::tz::Local_Kind),
                                  .name = "Local_Kind",
                                  .base = &enumeration};
};

template <>
struct base::runtime::Type_Of<core::tz::Disambiguation> {
  static constexpr Enum_Value values[] = {
      {"Compatible", 0},
      {"Earlier", 1},
      {"Later", 2},
      {"Reject", 3},
  };
  static constexpr Type_Info enumeration{.kind = Type_Kind::Enum,
                                         .size = sizeof(core::tz::Disambiguation),
                                         .base = type_info_of<uint8_t>,
                                         .enumerators = values};
  static constexpr Type_Info info{.kind = Type_Kind::Named,
                                  .size = sizeof(core::tz::Disambiguation),
                                  .name = "Disambiguation",
                                  .base = &enumeration};
};
