#pragma once
// The comparisons "eq", "ne", "lt", "le", "gt" and "ge", which take the place
// of the language's own. They compare values of the basic kinds: truth
// values, signed and unsigned integers, floating-point and complex numbers,
// and text (the trusted kinds included). Values of one kind compare by value,
// texts byte by byte; a signed and an unsigned integer compare by value; any
// other mix fails with "incompatible types for comparison", and a value of
// any other kind with "invalid type for comparison". "lt" refuses truth
// values and complex numbers with "invalid type for comparison".

#include <span>

#include "framework/core/value.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

// True when any of rest equals first; a signed/unsigned pair decides at once.
// Throws "missing argument for comparison" when rest is empty.
bool template_eq(const core::Value& first, std::span<const core::Value> rest);
bool template_lt(const core::Value& a, const core::Value& b);
// "lt", then "eq" when that is false.
bool template_le(const core::Value& a, const core::Value& b);

void add_compare_functions(FunctionTable& table);

}  // namespace larch::templates
