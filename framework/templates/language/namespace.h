#pragma once
// A namespace of named, parsed templates: what one template entry holds.
// parse() adds a text's own template and every template it defines; a later
// definition of a name replaces the earlier one. execute() runs the escape
// pass once (guarded), then executes; after that the namespace is only read,
// so any number of threads may execute it at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/language/executor.h"
#include "framework/templates/language/function_table.h"
#include "framework/templates/language/node.h"
#include "framework/templates/language/parser.h"
#include "framework/templates/language/template_error.h"

namespace larch::templates {

class Namespace;

// Rewrites the namespace's trees for contextual escaping. A failure that
// concerns the whole namespace is returned; rejections of single templates
// go into Tree::rejection.
using EscapePass = std::function<std::optional<TemplateError>(Namespace&)>;

class Namespace {
 public:
  using Templates = std::map<std::string, std::unique_ptr<Tree>, std::less<>>;

  explicit Namespace(std::shared_ptr<const FunctionTable> functions = nullptr,
                     Delimiters delimiters = {});
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;

  // Parses text as the template `name`. On failure nothing is added. Refused
  // once execute() has run.
  std::optional<TemplateError> parse(std::string_view name, std::string_view text);

  // The escaped execution, for serving: writes to out as it goes. The trees
  // as they stand run through execute_tree (executor.h).
  std::optional<TemplateError> execute(std::string& out, std::string_view name,
                                       const core::Value& data, const ExecLimits& limits = {});

  const Tree* find(std::string_view name) const;
  Tree* find(std::string_view name);
  // Adds or replaces the template named tree->name.
  void add(std::unique_ptr<Tree> tree);
  Templates& templates() { return templates_; }
  const Templates& templates() const { return templates_; }

  const std::shared_ptr<const FunctionTable>& functions() const { return functions_; }
  const Delimiters& delimiters() const { return delimiters_; }

  // The pass that execute() runs first, set before the first execute(); for
  // serving, the contextual escaper (escaping/escape_pass.h). Without a pass
  // execute() refuses to run rather than print unescaped.
  void set_escape_pass(EscapePass pass) { escape_pass_ = std::move(pass); }

 private:
  std::shared_ptr<const FunctionTable> functions_;
  Delimiters delimiters_;
  Templates templates_;
  EscapePass escape_pass_;
  std::once_flag escape_once_;
  std::atomic<bool> escape_ran_ = false;
  std::optional<TemplateError> escape_failure_;
};

}  // namespace larch::templates
