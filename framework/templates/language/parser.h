#pragma once
// Parses one template text into trees: the text's own template first, then
// every template it defines (define and block), in the order they appear.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/templates/language/function_table.h"
#include "framework/templates/language/node.h"
#include "framework/templates/language/template_error.h"

namespace larch::templates {

struct Delimiters {
  std::string left = "{{";
  std::string right = "}}";
};

// Nesting of control structures, parentheses and definitions beyond this is
// refused, so that no text can exhaust the stack.
inline constexpr int max_parse_nesting = 200;

// Functions are looked up in `functions` (may be null) first, then among the
// language's own; an unknown name is a parse failure.
std::variant<std::vector<std::unique_ptr<Tree>>, TemplateError> parse_template(
    std::string_view name, std::string_view text, const Delimiters& delimiters,
    const FunctionTable* functions);

}  // namespace larch::templates
