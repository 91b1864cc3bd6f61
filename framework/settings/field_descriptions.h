#pragma once
// One line on what each setting does, for the configuration reference
// (docs/configuration.md): kept beside the descriptor table, one entry per
// field of field_table(), the group fields included.

#include <span>
#include <string_view>

#include "framework/settings/settings.h"

namespace larch::settings {

struct FieldDescription {
  FieldGroup group;
  std::string_view name;
  std::string_view text;  // one sentence, Markdown, without a final full stop
};

// Every description, in the order of field_table().
std::span<const FieldDescription> field_descriptions();

// The description of a field; throws std::logic_error for a field that has none.
std::string_view describe(const FieldDescriptor& field);

}  // namespace larch::settings
