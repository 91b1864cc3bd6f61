#include "framework/http/cookie.h"

#include "framework/core/field_text.h"

namespace larch::http {

std::string_view find_cookie(const Header& header, std::string_view name) {
  for (const Header::Field& field : header) {
    if (field.name != "Cookie") continue;
    std::string_view rest = field.value;
    while (!rest.empty()) {
      std::size_t semicolon = rest.find(';');
      std::string_view pair = core::trim_blanks(rest.substr(0, semicolon));
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
      std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos || core::trim_blanks(pair.substr(0, equals)) != name) {
        continue;
      }
      std::string_view value = core::trim_blanks(pair.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return {};
}

}  // namespace larch::http
