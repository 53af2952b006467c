// Loading zones: TZif bytes checked and decoded, rule transitions laid out to the end of Time,
// everything in one block from the context's allocator.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/time/tz/tz.hpp"

namespace core::tz {
namespace {

using base::runtime::Allocator;
using base::runtime::Allocator_Error;
using base::runtime::Allocator_Mode;
using base::runtime::Source_Code_Location;

constexpr std::string_view DEFAULT_ZONE_DIRECTORY = "/usr/share/zoneinfo";
constexpr std::string_view LOCALTIME_PATH = "/etc/localtime";
constexpr std::string_view UTC_RULE = "UTC0";
constexpr std::size_t MAX_PATH_BYTES = 4096;
constexpr int64_t UNIX_EPOCH_ORDINAL = 719163;
constexpr uint32_t MAX_TYPES = 256;  // a transition names its type in one byte
// RFC 9636: offsets should lie in -25 h..+26 h, exclusive.
constexpr int32_t MIN_UTC_OFFSET = -89999;
constexpr int32_t MAX_UTC_OFFSET = 93599;
// Rule transitions cover the range of Time (1677-09-21 to 2262-04-11) with a year to spare on
// each side, so that a rule's first change is known before the first instant.
constexpr int64_t FIRST_RULE_YEAR = 1676;
constexpr int64_t LAST_RULE_YEAR = 2263;

// ---------------------------------------------------------------------------------------------
// Reading TZif
// ---------------------------------------------------------------------------------------------

// Big-endian reads that check what is left; the first short read sets `ok` and every later read
// yields zero, so that the parser is a straight sequence of reads with checks at its stages.
struct Byte_Reader {
  std::span<const std::byte> bytes;
  bool ok = true;

  std::span<const std::byte> take(uint64_t n) noexcept {
    if (!ok || n > bytes.size()) {
      ok = false;
      return {};
    }
    const auto part = bytes.first(static_cast<std::size_t>(n));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    return part;
  }
  uint64_t big_endian(std::size_t width) noexcept {
    uint64_t value = 0;
    for (const std::byte b : take(width)) value = value << 8 | std::to_integer<uint64_t>(b);
    return value;
  }
  uint32_t u32() noexcept { return static_cast<uint32_t>(big_endian(4)); }
};

// A signed value of `width` bytes (4 or 8) at the start of `bytes`.
int64_t signed_at(std::span<const std::byte> bytes, std::size_t width) noexcept {
  Byte_Reader r{bytes};
  const uint64_t raw = r.big_endian(width);
  if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(raw));
  return static_cast<int64_t>(raw);
}

struct Counts {
  uint32_t isut, isstd, leap, time, type, chars;
};

// One data block, checked, its parts still in the file's encoding.
struct Tzif_Data {
  std::size_t time_width;  // 4 or 8
  Counts counts;
  std::span<const std::byte> times, indices, types, chars, leaps;
  std::string_view footer;  // the rule between the newlines; empty when there is none
};

struct Parsed {
  Tzif_Data data;
  Malformed_Reason reason;
};

// Magic, version and counts. `version` is 1 for a version 1 file and 2 for any later one.
Malformed_Reason read_header(Byte_Reader& r, int& version, Counts& counts) noexcept {
  const auto magic = r.take(4);
  if (!r.ok) return Malformed_Reason::Truncated;
  if (std::memcmp(magic.data(), "TZif", 4) != 0) return Malformed_Reason::Bad_Magic;
  const auto v = static_cast<char>(r.big_endian(1));
  (void)r.take(15);
  counts = {r.u32(), r.u32(), r.u32(), r.u32(), r.u32(), r.u32()};
  if (!r.ok) return Malformed_Reason::Truncated;
  if (v != '\0' && (v < '2' || v > '9')) return Malformed_Reason::Bad_Version;
  version = v == '\0' ? 1 : 2;
  if (counts.type == 0 || counts.type > MAX_TYPES || counts.chars == 0 ||
      (counts.isut != 0 && counts.isut != counts.type) ||
      (counts.isstd != 0 && counts.isstd != counts.type)) {
    return Malformed_Reason::Bad_Counts;
  }
  return Malformed_Reason::None;
}

uint64_t block_bytes(const Counts& c, std::size_t time_width) noexcept {
  return uint64_t{c.time} * (time_width + 1) + uint64_t{c.type} * 6 + c.chars +
         uint64_t{c.leap} * (time_width + 4) + c.isstd + c.isut;
}

// The parts of one data block and the checks of their values.
Malformed_Reason read_block(Byte_Reader& r, std::size_t width, const Counts& c,
                            Tzif_Data& d) noexcept {
  if (block_bytes(c, width) > r.bytes.size()) return Malformed_Reason::Truncated;
  d = {width,
       c,
       r.take(uint64_t{c.time} * width),
       r.take(c.time),
       r.take(uint64_t{c.type} * 6),
       r.take(c.chars),
       r.take(uint64_t{c.leap} * (width + 4)),
       {}};
  (void)r.take(uint64_t{c.isstd} + c.isut);

  for (std::size_t i = 1; i < c.time; ++i) {
    if (signed_at(d.times.subspan((i - 1) * width), width) >=
        signed_at(d.times.subspan(i * width), width)) {
      return Malformed_Reason::Unsorted_Transitions;
    }
  }
  for (const std::byte index : d.indices) {
    if (std::to_integer<uint32_t>(index) >= c.type) return Malformed_Reason::Index_Out_Of_Range;
  }
  for (std::size_t i = 0; i < c.type; ++i) {
    const auto type = d.types.subspan(i * 6, 6);
    const int64_t offset = signed_at(type, 4);
    const auto is_dst = std::to_integer<uint8_t>(type[4]);
    const auto designation = std::to_integer<uint32_t>(type[5]);
    if (offset < MIN_UTC_OFFSET || offset > MAX_UTC_OFFSET) {
      return Malformed_Reason::Offset_Out_Of_Range;
    }
    if (is_dst > 1) return Malformed_Reason::Bad_Type;
    if (designation >= c.chars) return Malformed_Reason::Index_Out_Of_Range;
    if (std::find(d.chars.begin() + designation, d.chars.end(), std::byte{0}) == d.chars.end()) {
      return Malformed_Reason::Unterminated_Designation;
    }
  }
  for (std::size_t i = 1; i < c.leap; ++i) {
    if (signed_at(d.leaps.subspan((i - 1) * (width + 4)), width) >=
        signed_at(d.leaps.subspan(i * (width + 4)), width)) {
      return Malformed_Reason::Bad_Leap_Seconds;
    }
  }
  return Malformed_Reason::None;
}

// The footer of a version 2+ file: "\n" rule "\n".
Malformed_Reason read_footer(Byte_Reader& r, std::string_view& footer) noexcept {
  const auto rest = r.bytes;
  if (rest.empty() || rest[0] != std::byte{'\n'}) return Malformed_Reason::Bad_Footer;
  const auto end = std::find(rest.begin() + 1, rest.end(), std::byte{'\n'});
  if (end == rest.end()) return Malformed_Reason::Bad_Footer;
  footer = {reinterpret_cast<const char*>(rest.data()) + 1,
            static_cast<std::size_t>(end - rest.begin() - 1)};
  return Malformed_Reason::None;
}

// Version 1 data, or the version 2+ data with its footer after skipping the version 1 block.
Parsed parse_tzif(std::span<const std::byte> bytes) noexcept {
  if (bytes.size() > static_cast<uint64_t>(MAX_ZONE_BYTES))
    return {{}, Malformed_Reason::Too_Large};
  Byte_Reader r{bytes};
  Parsed p{};
  int version = 0;
  Counts counts{};
  if ((p.reason = read_header(r, version, counts)) != Malformed_Reason::None) return p;
  if (version == 1) {
    p.reason = read_block(r, 4, counts, p.data);
    return p;
  }
  if (block_bytes(counts, 4) > r.bytes.size()) return {{}, Malformed_Reason::Truncated};
  (void)r.take(block_bytes(counts, 4));
  int version2 = 0;
  if ((p.reason = read_header(r, version2, counts)) != Malformed_Reason::None) return p;
  if ((p.reason = read_block(r, 8, counts, p.data)) != Malformed_Reason::None) return p;
  p.reason = read_footer(r, p.data.footer);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Building a zone
// ---------------------------------------------------------------------------------------------

int64_t saturating_add(int64_t a, int64_t b) noexcept {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? INT64_MIN : INT64_MAX;
  return sum;
}

int64_t year_of_second(int64_t second) noexcept {
  const int64_t day = datetime::floor_div(second, 86400);
  return datetime::unsafe_ordinal_to_date(day + UNIX_EPOCH_ORDINAL).year;
}

std::size_t align_up(std::size_t n, std::size_t alignment) noexcept {
  return (n + alignment - 1) / alignment * alignment;
}

// The seconds that the bucket index covers: those of Time, with two days to spare for local
// seconds.
constexpr int64_t INDEXED_LIMIT = INT64_MAX / 1000000000 + int64_t{2} * 86400;

struct Buckets {
  int64_t origin;
  std::size_t count;
};

// The buckets that hold the zone's transitions within the range of Time; a rule's run through
// the whole range.
Buckets buckets_of(const Tzif_Data* data, const Rule* rule) noexcept {
  int64_t first = INT64_MAX, last = INT64_MIN;
  if (data != nullptr && data->counts.time > 0) {
    first = signed_at(data->times, data->time_width);
    last = signed_at(data->times.subspan((data->counts.time - 1) * data->time_width),
                     data->time_width);
  }
  if (rule != nullptr && rule->has_dst) first = INT64_MIN, last = INT64_MAX;
  first = std::max(first, -INDEXED_LIMIT);
  last = std::min(last, INDEXED_LIMIT);
  if (first > last) return {0, 0};
  return {first, static_cast<std::size_t>((last - first) >> BUCKET_SHIFT) + 1};
}

// Where each table goes in the block.
struct Layout {
  std::size_t times, locals, leaps, types, buckets, indices, chars, name, total;
};

Layout layout_of(std::size_t transitions, std::size_t leaps, std::size_t types, std::size_t buckets,
                 std::size_t chars, std::size_t name) noexcept {
  Layout l{};
  std::size_t at = sizeof(Zone);
  l.times = at = align_up(at, alignof(int64_t));
  l.locals = at += transitions * sizeof(int64_t);
  l.leaps = at += transitions * sizeof(int64_t);
  l.types = at = align_up(at + leaps * sizeof(Leap_Second), alignof(Zone_Type));
  l.buckets = at += types * sizeof(Zone_Type);
  l.indices = at += 2 * buckets * sizeof(uint32_t);
  l.chars = at += transitions * sizeof(uint16_t);
  l.name = at += chars;
  l.total = at + name;
  return l;
}

// Entry b: how many of `values` come before the start of bucket b. A running count, so that it
// never decreases, even over values out of order.
void fill_buckets(std::span<const int64_t> values, int64_t origin,
                  std::span<uint32_t> buckets) noexcept {
  std::size_t before = 0;
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    const int64_t start = origin + (static_cast<int64_t>(b) << BUCKET_SHIFT);
    while (before < values.size() && values[before] < start) ++before;
    buckets[b] = static_cast<uint32_t>(before);
  }
}

// The zone under construction: the block's tables as they fill.
class Builder {
 public:
  Builder(std::byte* block, const Layout& l) noexcept
      : times_(reinterpret_cast<int64_t*>(block + l.times)),
        locals_(reinterpret_cast<int64_t*>(block + l.locals)),
        leaps_(reinterpret_cast<Leap_Second*>(block + l.leaps)),
        types_(reinterpret_cast<Zone_Type*>(block + l.types)),
        buckets_(reinterpret_cast<uint32_t*>(block + l.buckets)),
        indices_(reinterpret_cast<uint16_t*>(block + l.indices)),
        chars_(reinterpret_cast<char*>(block + l.chars)),
        name_(reinterpret_cast<char*>(block + l.name)) {}

  void add_data(const Tzif_Data& d) noexcept {
    std::memcpy(chars_, d.chars.data(), d.chars.size());
    char_count_ = d.chars.size();
    for (std::size_t i = 0; i < d.counts.type; ++i) {
      const auto type = d.types.subspan(i * 6, 6);
      types_[type_count_++] = {static_cast<int32_t>(signed_at(type, 4)),
                               std::to_integer<uint8_t>(type[4]) != 0,
                               abbreviation(std::to_integer<std::size_t>(type[5]))};
    }
    for (std::size_t i = 0; i < d.counts.time; ++i) {
      push(signed_at(d.times.subspan(i * d.time_width), d.time_width),
           std::to_integer<uint16_t>(d.indices[i]));
    }
    const std::size_t leap_width = d.time_width + 4;
    for (std::size_t i = 0; i < d.counts.leap; ++i) {
      const auto leap = d.leaps.subspan(i * leap_width, leap_width);
      leaps_[leap_count_++] = {signed_at(leap, d.time_width),
                               static_cast<int32_t>(signed_at(leap.subspan(d.time_width), 4))};
    }
  }

  // The rule's changes after the data's last transition, to the end of Time. A change to the
  // type already in effect is no change; one at or before the previous change replaces it, as
  // where an all-year rule ends a year at the instant it starts the next. The rule's names are
  // pointed into the zone.
  void add_rule(Rule& rule) noexcept {
    const uint16_t std_type = type_of(rule.std_offset, false, rule.std_abbreviation);
    rule.std_abbreviation = types_[std_type].abbreviation;
    if (!rule.has_dst) return;
    const uint16_t dst_type = type_of(rule.dst_offset, true, rule.dst_abbreviation);
    rule.dst_abbreviation = types_[dst_type].abbreviation;
    const std::size_t data_count = count_;
    const int64_t after = data_count == 0 ? INT64_MIN : times_[data_count - 1];
    const int64_t first_year =
        data_count == 0 ? FIRST_RULE_YEAR : std::max(FIRST_RULE_YEAR, year_of_second(after) - 1);
    for (int64_t year = first_year; year <= LAST_RULE_YEAR; ++year) {
      const auto [start, end] = rule_transitions(rule, year);
      const bool start_first = start < end;
      push_rule_change(start_first ? start : end, start_first ? dst_type : std_type, after,
                       data_count);
      push_rule_change(start_first ? end : start, start_first ? std_type : dst_type, after,
                       data_count);
    }
  }

  Zone finish(std::string_view name, const Rule* rule, int64_t data_transitions,
              Buckets buckets) noexcept {
    std::memcpy(name_, name.data(), name.size());
    for (std::size_t i = 0; i < count_; ++i) {
      locals_[i] = saturating_add(times_[i], types_[indices_[i]].utc_offset);
    }
    const std::span<uint32_t> time_buckets{buckets_, buckets.count};
    const std::span<uint32_t> local_buckets{buckets_ + buckets.count, buckets.count};
    fill_buckets({times_, count_}, buckets.origin, time_buckets);
    fill_buckets({locals_, count_}, buckets.origin, local_buckets);
    Zone zone{};
    zone.time_buckets = time_buckets;
    zone.local_buckets = local_buckets;
    zone.bucket_origin = buckets.origin;
    zone.name = {name_, name.size()};
    zone.transition_times = {times_, count_};
    zone.local_starts = {locals_, count_};
    zone.transition_types = {indices_, count_};
    zone.types = {types_, type_count_};
    zone.abbreviations = {chars_, char_count_};
    zone.leap_seconds = {leaps_, leap_count_};
    zone.data_transitions = data_transitions;
    if (rule != nullptr) {
      zone.rule = *rule;
      zone.has_rule = true;
    }
    return zone;
  }

 private:
  void push(int64_t at, uint16_t type) noexcept {
    times_[count_] = at;
    indices_[count_] = type;
    ++count_;
  }

  void push_rule_change(int64_t at, uint16_t type, int64_t after, std::size_t data_count) noexcept {
    if (at <= after) return;
    while (count_ > data_count && times_[count_ - 1] >= at) --count_;
    const uint16_t in_effect = count_ == 0 ? 0 : indices_[count_ - 1];
    if (type != in_effect) push(at, type);
  }

  std::string_view abbreviation(std::size_t offset) const noexcept { return {chars_ + offset}; }

  // The offset of `name` among the abbreviations, appended when missing. The data's bytes
  // after its last NUL are no name.
  std::size_t name_offset(std::string_view name) noexcept {
    for (std::size_t at = 0; at < char_count_;) {
      const void* nul = std::memchr(chars_ + at, 0, char_count_ - at);
      if (nul == nullptr) break;
      const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - (chars_ + at));
      if (std::string_view{chars_ + at, length} == name) return at;
      at += length + 1;
    }
    const std::size_t at = char_count_;
    std::memcpy(chars_ + at, name.data(), name.size());
    chars_[at + name.size()] = '\0';
    char_count_ += name.size() + 1;
    return at;
  }

  uint16_t type_of(int32_t offset, bool is_dst, std::string_view name) noexcept {
    for (std::size_t i = 0; i < type_count_; ++i) {
      const Zone_Type& t = types_[i];
      if (t.utc_offset == offset && t.is_dst == is_dst && t.abbreviation == name) {
        return static_cast<uint16_t>(i);
      }
    }
    types_[type_count_] = {offset, is_dst, abbreviation(name_offset(name))};
    return static_cast<uint16_t>(type_count_++);
  }

  int64_t* times_;
  int64_t* locals_;
  Leap_Second* leaps_;
  Zone_Type* types_;
  uint32_t* buckets_;
  uint16_t* indices_;
  char* chars_;
  char* name_;
  std::size_t count_ = 0, type_count_ = 0, char_count_ = 0, leap_count_ = 0;
};

Load_Result malformed(Malformed_Reason reason) noexcept {
  return {nullptr, Load_Error::Malformed, reason};
}

// A zone of the checked data and its rule (either may be absent), in one block of the context's
// allocator.
Load_Result build_zone(const Tzif_Data* data, const Rule* rule, std::string_view name) noexcept {
  std::size_t transitions = 0, leaps = 0, types = 2, chars = 0;
  if (data != nullptr) {
    transitions = data->counts.time;
    leaps = data->counts.leap;
    types += data->counts.type;
    chars += data->counts.chars;
  }
  if (rule != nullptr) {
    chars += rule->std_abbreviation.size() + rule->dst_abbreviation.size() + 2;
    if (rule->has_dst)
      transitions += 2 * static_cast<std::size_t>(LAST_RULE_YEAR - FIRST_RULE_YEAR + 1);
  }
  const Buckets buckets = buckets_of(data, rule);
  const Layout layout = layout_of(transitions, leaps, types, buckets.count, chars, name.size());
  const Allocator allocator = base::runtime::context().allocator;
  if (allocator.procedure == nullptr) return {nullptr, Load_Error::Out_Of_Memory, {}};
  const auto size = static_cast<int64_t>(layout.total);
  const auto [memory, error] =
      allocator.procedure(allocator.data, Allocator_Mode::Alloc_Non_Zeroed, size, alignof(Zone),
                          nullptr, 0, Source_Code_Location::current());
  if (error != Allocator_Error::None || memory.data() == nullptr) {
    return {nullptr, Load_Error::Out_Of_Memory, {}};
  }
  Builder builder{memory.data(), layout};
  if (data != nullptr) builder.add_data(*data);
  Rule zone_rule = rule != nullptr ? *rule : Rule{};
  if (rule != nullptr) builder.add_rule(zone_rule);
  const int64_t data_transitions = data != nullptr ? data->counts.time : 0;
  Zone* zone = new (memory.data())
      Zone(builder.finish(name, rule != nullptr ? &zone_rule : nullptr, data_transitions, buckets));
  zone->allocator = allocator;
  zone->block_size = size;
  return {zone, Load_Error::None, Malformed_Reason::None};
}

// ---------------------------------------------------------------------------------------------
// Files and names
// ---------------------------------------------------------------------------------------------

bool is_valid_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > MAX_NAME_BYTES || name.front() == '/') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (name.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

struct File_Bytes {
  std::span<std::byte> bytes;
  Load_Error error;
  Malformed_Reason reason;
};

Load_Error open_error(int error) noexcept {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG
             ? Load_Error::No_Such_Zone
             : Load_Error::Read_Failed;
}

// The whole file at `path` (NUL-terminated) in a block of the context's allocator.
File_Bytes read_file(const char* path) noexcept {
  // Non-blocking, so that a name that leads to a FIFO cannot hang the load; fstat then refuses it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {{}, open_error(errno), {}};
  struct stat info {};
  File_Bytes result{};
  if (::fstat(fd, &info) != 0) {
    result.error = Load_Error::Read_Failed;
  } else if (!S_ISREG(info.st_mode)) {
    result.error = Load_Error::No_Such_Zone;  // a directory, a FIFO or a device is no zone
  } else if (info.st_size > MAX_ZONE_BYTES) {
    result = {{}, Load_Error::Malformed, Malformed_Reason::Too_Large};
  } else {
    const Allocator allocator = base::runtime::context().allocator;
    const int64_t size = info.st_size;
    const auto [memory, error] =
        allocator.procedure == nullptr
            ? base::runtime::Allocator_Result{{}, Allocator_Error::Out_Of_Memory}
            : allocator.procedure(allocator.data, Allocator_Mode::Alloc_Non_Zeroed, size, 1,
                                  nullptr, 0, Source_Code_Location::current());
    if (error != Allocator_Error::None) {
      result.error = Load_Error::Out_Of_Memory;
    } else {
      std::size_t done = 0;
      while (done < memory.size()) {
        const ssize_t n = ::read(fd, memory.data() + done, memory.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      result.bytes = memory.first(done);
      if (done != memory.size()) {
        allocator.procedure(allocator.data, Allocator_Mode::Free, 0, 0, memory.data(), size,
                            Source_Code_Location::current());
        result = {{}, Load_Error::Read_Failed, {}};
      }
    }
  }
  ::close(fd);
  return result;
}

void free_file(File_Bytes file) noexcept {
  const Allocator allocator = base::runtime::context().allocator;
  if (file.bytes.data() == nullptr || allocator.procedure == nullptr) return;
  allocator.procedure(allocator.data, Allocator_Mode::Free, 0, 0, file.bytes.data(),
                      static_cast<int64_t>(file.bytes.size()), Source_Code_Location::current());
}

Load_Result load_path(const char* path, std::string_view name) noexcept {
  const File_Bytes file = read_file(path);
  if (file.error != Load_Error::None) return {nullptr, file.error, file.reason};
  const Load_Result result = load_from_bytes(file.bytes, name);
  free_file(file);
  return result;
}

// The zone name that a symbolic link into a zone directory gives, as /etc/localtime usually is.
std::string_view name_of_link(std::string_view path, std::span<char> buffer) noexcept {
  char target_path[MAX_PATH_BYTES];
  if (path.size() >= sizeof target_path) return {};
  std::memcpy(target_path, path.data(), path.size());
  target_path[path.size()] = '\0';
  const ssize_t n = ::readlink(target_path, buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  const std::string_view target{buffer.data(), static_cast<std::size_t>(n)};
  constexpr std::string_view marker = "zoneinfo/";
  const std::size_t at = target.rfind(marker);
  return at == std::string_view::npos ? std::string_view{} : target.substr(at + marker.size());
}

bool make_path(std::span<char> buffer, std::string_view directory, std::string_view name) noexcept {
  if (directory.size() + name.size() + 2 > buffer.size()) return false;
  std::memcpy(buffer.data(), directory.data(), directory.size());
  std::size_t at = directory.size();
  if (!name.empty()) {
    buffer[at++] = '/';
    std::memcpy(buffer.data() + at, name.data(), name.size());
    at += name.size();
  }
  buffer[at] = '\0';
  return true;
}

}  // namespace

Load_Result load_from_bytes(std::span<const std::byte> bytes, std::string_view name) noexcept {
  const Parsed parsed = parse_tzif(bytes);
  if (parsed.reason != Malformed_Reason::None) return malformed(parsed.reason);
  if (parsed.data.footer.empty()) return build_zone(&parsed.data, nullptr, name);
  const auto [rule, ok] = parse_rule(parsed.data.footer);
  if (!ok) return malformed(Malformed_Reason::Bad_Footer);
  return build_zone(&parsed.data, &rule, name);
}

Load_Result load_rule(std::string_view text) noexcept {
  const auto [rule, ok] = parse_rule(text);
  if (!ok) return malformed(Malformed_Reason::Bad_Footer);
  return build_zone(nullptr, &rule, text);
}

Load_Result load_utc() noexcept {
  const auto [rule, ok] = parse_rule(UTC_RULE);
  (void)ok;
  return build_zone(nullptr, &rule, "UTC");
}

Load_Result load(std::string_view name) noexcept {
  if (!is_valid_name(name)) return {nullptr, Load_Error::Invalid_Name, {}};
  const char* tzdir = std::getenv("TZDIR");
  const std::string_view directory =
      tzdir != nullptr && *tzdir != '\0' ? std::string_view{tzdir} : DEFAULT_ZONE_DIRECTORY;
  char path[MAX_PATH_BYTES];
  if (!make_path(path, directory, name)) return {nullptr, Load_Error::Read_Failed, {}};
  return load_path(path, name);
}

Load_Result load_local() noexcept {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) {
    char link[MAX_PATH_BYTES];
    const std::string_view linked = name_of_link(LOCALTIME_PATH, link);
    char path[MAX_PATH_BYTES];
    (void)make_path(path, LOCALTIME_PATH, {});
    const Load_Result local = load_path(path, linked.empty() ? "localtime" : linked);
    return local.error == Load_Error::No_Such_Zone ? load_utc() : local;
  }
  std::string_view value{tz};
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  if (value.empty()) return load_utc();
  Load_Result file{nullptr, Load_Error::No_Such_Zone, {}};
  if (value.front() == '/') {
    char path[MAX_PATH_BYTES];
    if (make_path(path, value, {})) file = load_path(path, value);
  } else {
    file = load(value);
  }
  if (file.error != Load_Error::No_Such_Zone && file.error != Load_Error::Invalid_Name) return file;
  const Load_Result rule = load_rule(value);
  return rule.error == Load_Error::Malformed ? load_utc() : rule;
}

void destroy(const Zone* zone) noexcept {
  if (zone == nullptr) return;
  const Allocator allocator = zone->allocator;
  const int64_t size = zone->block_size;
  allocator.procedure(allocator.data, Allocator_Mode::Free, 0, 0, const_cast<Zone*>(zone), size,
                      Source_Code_Location::current());
}

}  // namespace core::tz
