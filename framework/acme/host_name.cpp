#include "framework/acme/host_name.h"

#include "framework/core/ascii_case.h"

namespace larch::acme {

std::optional<std::string> normal_host_name(std::string_view text) {
  if (text.ends_with('.')) text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return std::nullopt;
  std::string name;
  name.reserve(text.size());
  std::size_t label = 0;
  for (const char c : text) {
    if (c == '.') {
      if (label == 0 || name.back() == '-') return std::nullopt;
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               (c >= 'A' && c <= 'Z')) {
      if ((c == '-' && label == 0) || ++label > 63) return std::nullopt;
    } else {
      return std::nullopt;
    }
    name += core::ascii::lower(c);
  }
  if (label == 0 || name.back() == '-') return std::nullopt;
  return name;
}

}  // namespace larch::acme
