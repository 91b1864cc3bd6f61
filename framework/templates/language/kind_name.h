#pragma once
// Names of value kinds and parameter kinds, as failure texts show them.

#include <string>

#include "framework/core/value.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

std::string kind_name(core::Kind kind);
std::string param_kind_name(ParamKind kind);

}  // namespace larch::templates
