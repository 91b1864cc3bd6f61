#include "framework/staticfiles/preconditions.h"

#include <optional>

#include "framework/core/field_text.h"
#include "framework/core/http_date_parse.h"

namespace larch::staticfiles {
namespace {

// An entity-tag list matches only through "*".
bool lists_any(std::string_view list) {
  while (true) {
    const std::size_t comma = list.find(',');
    if (core::trim_blanks(list.substr(0, comma)) == "*") return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// Compares the field's date with the file's time in whole seconds: -1, 0, 1
// for a file time earlier than, equal to or later than the date; nothing
// when there is no field, no valid date or no file time.
std::optional<int> compare_with(const http::Header& header, std::string_view name,
                                FileTime modified) {
  const std::string_view text = header.get(name);
  if (text.empty() || !has_date(modified)) return std::nullopt;
  const auto date = core::parse_http_date(text);
  if (!date) return std::nullopt;
  const auto file_seconds = modified.seconds;
  const auto date_seconds = date->time_since_epoch().count();
  return file_seconds < date_seconds ? -1 : file_seconds == date_seconds ? 0 : 1;
}

}  // namespace

bool has_date(FileTime modified) { return modified.seconds != 0 || modified.nanoseconds != 0; }

bool not_modified_since(const http::Header& request_header, FileTime modified) {
  const auto order = compare_with(request_header, "If-Modified-Since", modified);
  return order && *order <= 0;
}

Precondition evaluate_preconditions(const http::Header& request_header, FileTime modified) {
  if (const std::string_view if_match = request_header.get("If-Match"); !if_match.empty()) {
    if (!lists_any(if_match)) return Precondition::failed;
  } else if (const auto order = compare_with(request_header, "If-Unmodified-Since", modified);
             order && *order > 0) {
    return Precondition::failed;
  }
  if (const std::string_view if_none_match = request_header.get("If-None-Match");
      !if_none_match.empty()) {
    return lists_any(if_none_match) ? Precondition::not_modified : Precondition::proceed;
  }
  return not_modified_since(request_header, modified) ? Precondition::not_modified
                                                      : Precondition::proceed;
}

bool if_range_matches(const http::Header& request_header, FileTime modified) {
  const std::string_view text = core::trim_blanks(request_header.get("If-Range"));
  if (text.empty()) return true;
  if (text.front() == '"' || text.starts_with("W/")) return false;
  const auto order = compare_with(request_header, "If-Range", modified);
  return order && *order == 0;
}

}  // namespace larch::staticfiles
