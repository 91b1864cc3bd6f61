#include "framework/templates/set/scan.h"

namespace larch::templates {
namespace {

// Matches the action at `at`, which follows the delimiter; the name and the
// end of the match, or an empty name.
std::string_view match_action(std::string_view text, std::size_t& at, std::string_view word) {
  std::size_t i = at;
  while (i < text.size() && text[i] == ' ') ++i;
  if (text.substr(i, word.size()) != word) return {};
  i += word.size();
  const std::size_t blanks = i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == blanks || i == text.size() || text[i] != '"') return {};
  const std::size_t name_start = ++i;
  const std::size_t name_end = text.find('"', name_start);
  if (name_end == std::string_view::npos || name_end == name_start) return {};
  at = name_end + 1;
  return text.substr(name_start, name_end - name_start);
}

}  // namespace

std::vector<std::string_view> scan_named_actions(std::string_view text, std::string_view left,
                                                 std::string_view word) {
  std::vector<std::string_view> names;
  if (left.empty()) return names;
  for (std::size_t at = text.find(left); at != std::string_view::npos;) {
    std::size_t after = at + left.size();
    std::string_view name = match_action(text, after, word);
    if (name.empty()) {
      at = text.find(left, at + 1);
    } else {
      names.push_back(name);
      at = text.find(left, after);
    }
  }
  return names;
}

}  // namespace larch::templates
