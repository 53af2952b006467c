// Zones from files: the zone directory, the process's local zone, and the list of the
// directory's zone names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/time/tz/zone.hpp"

namespace core::tz {

// The names in one block: the views first, then their bytes.
struct Zone_List {
  std::span<const std::string_view> names;
  detail::Block block;
};

namespace {

constexpr std::string_view DEFAULT_ZONE_DIRECTORY = "/usr/share/zoneinfo";
constexpr std::string_view LOCALTIME_PATH = "/etc/localtime";
constexpr std::size_t MAX_PATH_BYTES = 4096;

std::string_view zone_directory() noexcept {
  const char* tzdir = std::getenv("TZDIR");
  return tzdir != nullptr && *tzdir != '\0' ? std::string_view{tzdir} : DEFAULT_ZONE_DIRECTORY;
}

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

Load_Error open_error(int error) noexcept {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG
             ? Load_Error::No_Such_Zone
             : Load_Error::Read_Failed;
}

struct File_Bytes {
  detail::Block block;  // null on failure
  Load_Error error;
  Malformed_Reason reason;
};

// Fills `memory` from `fd`; false when the file ends early or cannot be read.
bool read_all(int fd, std::span<std::byte> memory) noexcept {
  std::size_t done = 0;
  while (done < memory.size()) {
    const ssize_t n = ::read(fd, memory.data() + done, memory.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole regular file open at `fd` in a block of the context's allocator.
File_Bytes read_file(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {{}, Load_Error::Read_Failed, {}};
  // A directory, a FIFO or a device is no zone.
  if (!S_ISREG(info.st_mode)) return {{}, Load_Error::No_Such_Zone, {}};
  if (info.st_size > MAX_ZONE_BYTES)
    return {{}, Load_Error::Malformed, Malformed_Reason::Too_Large};
  if (info.st_size == 0) return {{}, Load_Error::Malformed, Malformed_Reason::Truncated};
  const detail::Block block = detail::allocate_block(info.st_size, 1);
  if (block.data == nullptr) return {{}, Load_Error::Out_Of_Memory, {}};
  if (!read_all(fd, {block.data, static_cast<std::size_t>(block.size)})) {
    detail::free_block(block);
    return {{}, Load_Error::Read_Failed, {}};
  }
  return {block, Load_Error::None, {}};
}

// Non-blocking, so that a name that leads to a FIFO cannot hang the load; read_file refuses it.
int open_file(int directory_fd, const char* path) noexcept {
  return ::openat(directory_fd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

Load_Result load_path(const char* path, std::string_view name) noexcept {
  const int fd = open_file(AT_FDCWD, path);
  if (fd < 0) return {nullptr, open_error(errno), {}};
  const File_Bytes file = read_file(fd);
  ::close(fd);
  if (file.error != Load_Error::None) return {nullptr, file.error, file.reason};
  const Load_Result result =
      load_from_bytes({file.block.data, static_cast<std::size_t>(file.block.size)}, name);
  detail::free_block(file.block);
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

// ---------------------------------------------------------------------------------------------
// The names of the zone directory
// ---------------------------------------------------------------------------------------------

// Directories that hold copies of the zones under other rules, and the machine's own setting.
constexpr std::string_view NOT_ZONES[] = {"right", "posix", "localtime"};
// The database nests two deep; symbolic links to folders are not followed, so this only bounds
// a hostile TZDIR.
constexpr int MAX_DEPTH = 8;
constexpr std::size_t DIRECTORY_BUFFER_BYTES = 4096;

// Where the names go: counted on the first walk, copied into the list's block on the second.
struct Name_Sink {
  std::size_t count = 0, bytes = 0;
  std::string_view* names = nullptr;  // null while counting
  char* chars = nullptr;
  std::size_t name_capacity = 0, byte_capacity = 0;

  void add(std::string_view name) noexcept {
    if (names == nullptr) {
      ++count, bytes += name.size();
      return;
    }
    // A name added between the walks finds no room and is left out.
    if (count == name_capacity || bytes + name.size() > byte_capacity) return;
    std::memcpy(chars + bytes, name.data(), name.size());
    names[count++] = {chars + bytes, name.size()};
    bytes += name.size();
  }
};

bool starts_tzif(int fd) noexcept {
  std::byte magic[4];
  return read_all(fd, magic) && std::memcmp(magic, "TZif", sizeof magic) == 0;
}

void walk(int directory_fd, std::span<char> name, std::size_t length, int depth,
          Name_Sink& sink) noexcept;

// One entry of a directory: a zone file is added, a folder walked. `name` holds the entry's
// path from the root, `length` bytes long.
void visit(int directory_fd, const char* entry, unsigned char type, std::span<char> name,
           std::size_t length, int depth, Name_Sink& sink) noexcept {
  if (type == DT_DIR) {
    const int fd = ::openat(directory_fd, entry, O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) walk(fd, name, length, depth + 1, sink);
    return;
  }
  if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return;
  const int fd = open_file(directory_fd, entry);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    if (S_ISREG(info.st_mode) && starts_tzif(fd)) {
      sink.add({name.data(), length});
    } else if (S_ISDIR(info.st_mode) && type == DT_UNKNOWN) {
      walk(::dup(fd), name, length, depth + 1, sink);
    }
  }
  ::close(fd);
}

// Every zone file under the directory open at `directory_fd`, which it closes; `name` holds the
// directory's path from the root, `length` bytes long.
void walk(int directory_fd, std::span<char> name, std::size_t length, int depth,
          Name_Sink& sink) noexcept {
  if (directory_fd < 0) return;
  alignas(dirent64) char buffer[DIRECTORY_BUFFER_BYTES];
  ssize_t n = 0;
  while (depth <= MAX_DEPTH && (n = ::getdents64(directory_fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view entry_name{entry->d_name};
      if (entry_name == "." || entry_name == "..") continue;
      if (depth == 0 && std::find(std::begin(NOT_ZONES), std::end(NOT_ZONES), entry_name) !=
                            std::end(NOT_ZONES)) {
        continue;
      }
      const std::size_t separator = length == 0 ? 0 : 1;
      const std::size_t entry_length = length + separator + entry_name.size();
      if (entry_length > name.size()) continue;
      if (separator != 0) name[length] = '/';
      std::memcpy(name.data() + length + separator, entry_name.data(), entry_name.size());
      visit(directory_fd, entry->d_name, entry->d_type, name, entry_length, depth, sink);
    }
  }
  ::close(directory_fd);
}

// Walks the zone directory into `sink`; false when it cannot be opened.
bool walk_zone_directory(Name_Sink& sink) noexcept {
  char root[MAX_PATH_BYTES];
  if (!make_path(root, zone_directory(), {})) return false;
  const int fd = ::open(root, O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return false;
  char name[MAX_PATH_BYTES];
  walk(fd, name, 0, 0, sink);
  return true;
}

}  // namespace

Load_Result load(std::string_view name) noexcept {
  if (!is_valid_name(name)) return {nullptr, Load_Error::Invalid_Name, {}};
  char path[MAX_PATH_BYTES];
  if (!make_path(path, zone_directory(), name)) return {nullptr, Load_Error::Read_Failed, {}};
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

Zone_List_Result list_zones() noexcept {
  Name_Sink counted;
  if (!walk_zone_directory(counted)) return {nullptr, Load_Error::No_Such_Zone};
  const std::size_t views_at = (sizeof(Zone_List) + alignof(std::string_view) - 1) /
                               alignof(std::string_view) * alignof(std::string_view);
  const std::size_t chars_at = views_at + counted.count * sizeof(std::string_view);
  const detail::Block block =
      detail::allocate_block(static_cast<int64_t>(chars_at + counted.bytes), alignof(Zone_List));
  if (block.data == nullptr) return {nullptr, Load_Error::Out_Of_Memory};
  Name_Sink sink{0,
                 0,
                 reinterpret_cast<std::string_view*>(block.data + views_at),
                 reinterpret_cast<char*>(block.data + chars_at),
                 counted.count,
                 counted.bytes};
  if (!walk_zone_directory(sink)) sink.count = 0;
  std::sort(sink.names, sink.names + sink.count);
  return {new (block.data) Zone_List{{sink.names, sink.count}, block}, Load_Error::None};
}

std::span<const std::string_view> zone_names(const Zone_List* list) noexcept {
  return list == nullptr ? std::span<const std::string_view>{} : list->names;
}

void destroy(const Zone_List* list) noexcept {
  if (list == nullptr) return;
  const detail::Block block = list->block;  // a copy: the list lives in the block it frees
  detail::free_block(block);
}

}  // namespace core::tz
