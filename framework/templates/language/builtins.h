#pragma once
// The language's own functions: and or not len index slice print printf
// println html js urlquery call. "and" and "or" evaluate their arguments
// lazily (see Evaluation); the others are ordinary functions.

#include "framework/templates/language/function_table.h"

namespace larch::templates {

const FunctionTable& builtin_functions();

}  // namespace larch::templates
