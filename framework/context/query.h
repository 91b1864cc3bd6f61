#pragma once
// URL query and "application/x-www-form-urlencoded" decoding: pairs separated
// by "&", name and value split at the first "=", "+" read as a blank and
// "%XX" escapes decoded. A pair holding ";" is refused rather than split,
// since servers disagree on whether ";" separates pairs.

#include <optional>
#include <string>
#include <string_view>

#include "framework/context/form_values.h"

namespace larch::context {

// Adds every pair of `query` to `out` in order; empty pairs are skipped.
// Returns the first failure, such as `invalid URL escape "%zz"` or
// "invalid semicolon separator in query"; the pairs that did decode are
// added all the same.
std::optional<std::string> parse_query(std::string_view query, FormValues& out);

// Decodes one query component ("+" as blank, "%XX"); nullopt on a bad escape.
std::optional<std::string> unescape_query_component(std::string_view text);

}  // namespace larch::context
