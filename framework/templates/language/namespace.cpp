#include "framework/templates/language/namespace.h"

#include <utility>

namespace larch::templates {

Namespace::Namespace(std::shared_ptr<const FunctionTable> functions, Delimiters delimiters)
    : functions_(std::move(functions)), delimiters_(std::move(delimiters)) {}

std::optional<TemplateError> Namespace::parse(std::string_view name, std::string_view text) {
  // A template added now would miss the escape pass.
  if (escape_ran_.load(std::memory_order_acquire)) {
    return TemplateError{"parse error in " + std::string(name) +
                         ": templates cannot be added after the first execution"};
  }
  auto parsed = parse_template(name, text, delimiters_, functions_.get());
  if (auto* error = std::get_if<TemplateError>(&parsed)) return std::move(*error);
  for (auto& tree : std::get<std::vector<std::unique_ptr<Tree>>>(parsed)) add(std::move(tree));
  return std::nullopt;
}

std::optional<TemplateError> Namespace::execute(std::string& out, std::string_view name,
                                                const core::Value& data,
                                                const ExecLimits& limits) {
  std::call_once(escape_once_, [this] {
    if (escape_pass_) {
      escape_failure_ = escape_pass_(*this);
    } else {
      escape_failure_ = TemplateError{"templates cannot be executed: no contextual escaper is set"};
    }
    escape_ran_.store(true, std::memory_order_release);
  });
  if (escape_failure_) return escape_failure_;
  const Tree* tree = find(name);
  if (!tree) return TemplateError{"execution error in " + std::string(name) + ": no such template"};
  return execute_tree(*this, *tree, out, data, limits);
}

const Tree* Namespace::find(std::string_view name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second.get();
}

Tree* Namespace::find(std::string_view name) {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second.get();
}

void Namespace::add(std::unique_ptr<Tree> tree) {
  std::string name = tree->name;
  templates_.insert_or_assign(std::move(name), std::move(tree));
}

}  // namespace larch::templates
