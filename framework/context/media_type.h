#pragma once
// Parsing of "type/subtype; name=value" header values, as in "Content-Type"
// and a part's "Content-Disposition" (where a bare "form-data" is allowed).
// The type and parameter names come back in lower case; values keep their
// case, with quoted strings unquoted.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larch::context {

struct MediaType {
  std::string type;  // "multipart/form-data", "form-data"
  std::vector<std::pair<std::string, std::string>> params;

  // The value of a parameter (name in lower case), or nullopt.
  std::optional<std::string_view> param(std::string_view name) const;
};

struct MediaTypeResult {
  std::optional<MediaType> media;  // set on success
  std::string error;               // "mime: no media type", ... on failure
};

MediaTypeResult parse_media_type(std::string_view text);

}  // namespace larch::context
