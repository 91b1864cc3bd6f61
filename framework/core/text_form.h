#pragma once
// The default text form of a value: what "%v" prints.

#include <string>

#include "framework/core/value.h"

namespace larch::core {

void append_text(std::string& out, const Value& value);
std::string to_text(const Value& value);

}  // namespace larch::core
