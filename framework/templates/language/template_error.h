#pragma once
// A parse or execution failure of a template; text is the whole message,
// e.g. "parse error in index.tpl at line 3: unexpected {{end}}". line and
// column (1-based) are the place in the template's text that the message
// names; 0 when it names none.

#include <cstdint>
#include <string>

namespace larch::templates {

struct TemplateError {
  std::string text;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

}  // namespace larch::templates
