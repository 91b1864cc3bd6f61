#pragma once
// The text and value functions: "substr", "compare", "compare_not",
// "not_nil", "not_null" and "map_get".

#include <cstdint>
#include <span>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

// The text without Unicode white space at either end.
std::string_view trim_space(std::string_view text);

// The code points of `text` from `start` for `length`: a start below zero
// counts as zero, one beyond the end wraps around (modulo the length), the
// end stops at the text's end. Throws for a negative length, or a start
// above zero on an empty text.
std::string_view substring(std::string_view text, std::int64_t start, std::int64_t length);

// The value under keys[0] of `map`, then under keys[1] of that, and so on;
// absent when a level is not a map or lacks the key. Maps here take keys of
// any kind, so keys are compared as given (the number 1 is not the text
// "1"). Throws when `map` or a key is the absent value.
core::Value nested_value(const core::Value& map, std::span<const core::Value> keys);

void add_text_functions(FunctionTable& table);

}  // namespace larch::templates
