#pragma once
// The entry build: one template entry, the namespace that renders one
// template key. It holds the file's own template, every file that its
// references with a template extension bring in (named as written, "../"
// resolved against the referring file's directory), and the siblings that
// define a name the key's own text uses but nothing loaded defines.
//
// A referenced file that cannot be opened is a crash (core::Failure,
// "can't find template file:" and the name); a file that cannot be read or
// parsed is the build's failure. Problems with a sibling are logged at the
// debug level and that sibling is skipped.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/templates/language/function_table.h"
#include "framework/templates/language/namespace.h"
#include "framework/templates/language/parser.h"
#include "framework/templates/language/template_error.h"

namespace larch::templates {

struct EntrySource {
  std::string_view view_directory;        // as given, relative to the working directory
  std::span<const std::string> siblings;  // the key's directory group, in walk order
  const Delimiters& delimiters;
  const std::shared_ptr<const FunctionTable>& functions;  // null: the language's own only
};

struct BuiltEntry {
  std::unique_ptr<Namespace> entry;  // set on success
  std::optional<TemplateError> failure;
};

BuiltEntry build_entry(std::string_view key, const EntrySource& source);

}  // namespace larch::templates
