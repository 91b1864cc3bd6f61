#pragma once
// A parse or execution failure of a template; text is the whole message,
// e.g. "parse error in index.tpl at line 3: unexpected {{end}}".

#include <string>

namespace larch::templates {

struct TemplateError {
  std::string text;
};

}  // namespace larch::templates
