#pragma once
// "config": a value of the configuration file, read in the run mode's
// section first ("String", "Bool", "Int", "Int64", "Float"), or a whole
// section as a map from key to text ("DIY").
//
// When "String" finds no text, the default is the result and must be text.
// When any other read fails (missing key or section, a value that does not
// read as the kind, an unknown kind), the default is the result if it is
// text or of the kind asked for (a truth value for "Bool", a signed integer
// for "Int" and "Int64", a floating-point number for "Float", a map for
// "DIY"); any other default fails with "defaultVal type does not match
// returnType".

#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/settings/configuration.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

core::Value config_value(const settings::Configuration& configuration, std::string_view run_mode,
                         std::string_view kind, std::string_view key,
                         const core::Value& fallback);

// Adds "config" reading `configuration`, which must outlive the table.
void add_config_function(FunctionTable& table, const settings::Configuration& configuration,
                         std::string run_mode);

}  // namespace larch::templates
