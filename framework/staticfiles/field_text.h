#pragma once
// Text of the request fields that the static step reads (Range, If-Range,
// If-Match, If-None-Match).

#include <string_view>

namespace larch::staticfiles {

// The text without the spaces and tabs around it.
inline std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace larch::staticfiles
