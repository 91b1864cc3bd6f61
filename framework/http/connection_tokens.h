#pragma once
// The tokens of a Connection field that the server acts on.

#include <string_view>

#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"

namespace larch::http {

struct ConnectionTokens {
  bool close = false;
  bool keep_alive = false;
};

// Adds what a comma-separated Connection value lists, in any case. Inline:
// the request parser reads every Connection field with it.
inline void read_connection_tokens(std::string_view value, ConnectionTokens& tokens) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view token = core::trim_blanks(value.substr(0, comma));
    if (core::ascii::iequals(token, "close")) tokens.close = true;
    if (core::ascii::iequals(token, "keep-alive")) tokens.keep_alive = true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace larch::http
