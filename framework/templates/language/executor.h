#pragma once
// Runs a parsed tree against data, writing to a string as it goes. A failure
// stops at once; what was written until then stays in the output, for the
// caller to drop.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/core/value.h"
#include "framework/templates/language/node.h"
#include "framework/templates/language/template_error.h"

namespace larch::templates {

class Namespace;

struct ExecLimits {
  // Nesting of template calls and control structures; stops endless recursion.
  std::uint32_t max_depth = 1000;
  // Nodes executed plus elements ranged over, in one execution.
  std::uint64_t max_steps = 100'000'000;
};

// {{template}} calls are looked up in `templates`.
std::optional<TemplateError> execute_tree(const Namespace& templates, const Tree& tree,
                                          std::string& out, const core::Value& data,
                                          const ExecLimits& limits);

}  // namespace larch::templates
