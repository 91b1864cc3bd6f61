#include "framework/templates/language/function_table.h"

namespace larch::templates {

void FunctionTable::add(std::string name, FunctionDescriptor descriptor) {
  functions_.insert_or_assign(std::move(name),
                              std::make_shared<const FunctionDescriptor>(std::move(descriptor)));
}

std::shared_ptr<const FunctionDescriptor> FunctionTable::find(std::string_view name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : it->second;
}

}  // namespace larch::templates
