// The HTTP, e-mail and ISO 8601 readers on arbitrary text, for a fuzz target to include: each
// either fails with a zero result and a position inside the text, or reads an instant that its
// writer writes and the reader reads back to the same instant and offset.
#pragma once

#include <array>
#include <cstdlib>
#include <string_view>

#include "core/time/layout/layout.hpp"

namespace fuzz {

// libFuzzer reports an abort with the stack that led to it.
inline void require_layout(bool condition) {
  if (!condition) std::abort();
}

inline void require_failure_in_text(core::layout::Error error, int64_t position, core::time::Time t,
                                    int32_t utc_offset, std::string_view text) {
  require_layout(error != core::layout::Error::None);
  require_layout(position >= 0 && position <= static_cast<int64_t>(text.size()));
  require_layout(t == core::time::Time{} && utc_offset == 0);
}

inline void read_http(std::string_view text) {
  namespace layout = core::layout;
  constexpr core::time::Time NOW{1780272000000000000};  // fixed, so that a run repeats
  const layout::Read_Result r = layout::parse_http_date(text, NOW);
  if (r.error != layout::Error::None) {
    return require_failure_in_text(r.error, r.position, r.time, r.utc_offset, text);
  }
  require_layout(r.position == 0 && r.utc_offset == 0 && r.time._nsec % 1000000000 == 0);
  std::array<char, layout::HTTP_DATE_LENGTH> written{};
  require_layout(layout::time_to_http_date(written, r.time).length == 29);
  const std::string_view again{written.data(), written.size()};
  require_layout(layout::parse_http_date(again, NOW).time == r.time);
  // An IMF-fixdate writes back as it was read, but for the leap second.
  if (text.size() == 29 && text[3] == ',' && text.substr(23, 2) != "60") {
    require_layout(again == text);
  }
}

inline void read_email(std::string_view text) {
  namespace layout = core::layout;
  const layout::Email_Read_Result r = layout::parse_email_date(text);
  if (r.error != layout::Error::None) {
    require_layout(!r.offset_unknown);
    return require_failure_in_text(r.error, r.position, r.time, r.utc_offset, text);
  }
  require_layout(r.utc_offset % 60 == 0 && !(r.offset_unknown && r.utc_offset != 0));
  std::array<char, layout::EMAIL_DATE_LENGTH> written{};
  require_layout(layout::time_to_email_date(written, r.time, r.utc_offset / 60).length == 31);
  const layout::Email_Read_Result again = layout::parse_email_date({written.data(), 31});
  require_layout(again.error == layout::Error::None && again.time == r.time &&
                 again.utc_offset == r.utc_offset);
}

inline void read_iso8601(std::string_view text) {
  namespace layout = core::layout;
  const layout::Read_Result r = layout::parse_iso8601(text);
  if (r.error != layout::Error::None) {
    return require_failure_in_text(r.error, r.position, r.time, r.utc_offset, text);
  }
  require_layout(r.utc_offset % 60 == 0);
  for (const layout::Iso_Date_Form form :
       {layout::Iso_Date_Form::Calendar, layout::Iso_Date_Form::Week,
        layout::Iso_Date_Form::Ordinal}) {
    std::array<char, layout::ISO8601_MAX_LENGTH> written{};
    const layout::Write_Result w =
        layout::time_to_iso8601(written, r.time, r.utc_offset / 60, form);
    require_layout(w.error == layout::Error::None && w.length > 0 &&
                   w.length <= static_cast<int64_t>(written.size()));
    const layout::Read_Result again =
        layout::parse_iso8601({written.data(), static_cast<std::size_t>(w.length)});
    require_layout(again.error == layout::Error::None && again.time == r.time &&
                   again.utc_offset == r.utc_offset);
  }
}

// Every reader of HTTP, e-mail and ISO 8601 dates on the same text.
inline void read_every_format(std::string_view text) {
  read_http(text);
  read_email(text);
  read_iso8601(text);
}

}  // namespace fuzz
