// HTTP dates written and read: IMF-fixdate by core::layout against the C library's strftime
// after gmtime_r, and its strptime followed by timegm, over whole seconds of the range of Time.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "bench/inputs.hpp"
#include "bench/kernel.hpp"
#include "core/time/layout/layout.hpp"

namespace bench {
namespace {

using core::time::Time;

constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr const char* IMF_FIXDATE = "%a, %d %b %Y %H:%M:%S GMT";
constexpr Time READ_NOW{1780272000000000000};  // 2026-06-01, fixed so that every run agrees

thread_local char text_buffer[64];

std::string_view ours_write(const Time& t) {
  const auto [length, error, at] = core::layout::time_to_http_date(text_buffer, t);
  return {text_buffer, static_cast<std::size_t>(length)};
}

std::string_view strftime_write(const Time& t) {
  const time_t seconds = core::time::time_to_time_t(t);
  tm fields{};
  gmtime_r(&seconds, &fields);
  const std::size_t length = std::strftime(text_buffer, sizeof text_buffer, IMF_FIXDATE, &fields);
  return {text_buffer, length};
}

bool agree_write() {
  for (const Time t : instants()) {
    const std::string ours{ours_write(t)};
    if (ours.size() != core::layout::HTTP_DATE_LENGTH) return disagree("http date writer");
    if (ours != strftime_write(t)) return disagree(ours.c_str());
  }
  return true;
}

// The texts of the instants' whole seconds; the first of Time has none of its own.
struct Http_Text {
  std::string text;
  int64_t seconds;
};

const std::vector<Http_Text>& http_texts() {
  static const std::vector<Http_Text> all = [] {
    std::vector<Http_Text> list;
    for (const Time t : instants()) {
      const time_t seconds = core::time::time_to_time_t(t);
      if (seconds < INT64_MIN / NANOS_PER_SECOND) continue;
      list.push_back({std::string{ours_write(t)}, seconds});
    }
    return list;
  }();
  return all;
}

int64_t ours_read(const Http_Text& h) {
  return core::layout::parse_http_date(h.text, READ_NOW).time._nsec / NANOS_PER_SECOND;
}

int64_t strptime_read(const Http_Text& h) {
  tm fields{};
  const char* end = strptime(h.text.c_str(), IMF_FIXDATE, &fields);
  if (end == nullptr || *end != '\0') return 0;
  return timegm(&fields);
}

bool agree_read() {
  for (const Http_Text& h : http_texts()) {
    if (ours_read(h) != h.seconds) return disagree(h.text.c_str());
    if (strptime_read(h) != h.seconds) return disagree(h.text.c_str());
  }
  return true;
}

constexpr Kernel kernels[] = {
    kernel<instants, ours_write, agree_write>("http_date_write/whole_range/ours"),
    kernel<instants, strftime_write, agree_write>("http_date_write/whole_range/gmtime_strftime"),
    kernel<http_texts, ours_read, agree_read>("parse_http_date/whole_range/ours"),
    kernel<http_texts, strptime_read, agree_read>("parse_http_date/whole_range/strptime_timegm"),
};

}  // namespace

std::span<const Kernel> layout_formats_kernels() {
  return kernels;
}

}  // namespace bench
