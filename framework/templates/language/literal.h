#pragma once
// Quoted constants of the template language: "..." with backslash escapes,
// `raw` strings and 'c' character constants.

#include <optional>
#include <string>
#include <string_view>

namespace larch::templates {

// The text of a quoted ("...") or raw (`...`) string, quotes included;
// nullopt for a malformed escape.
std::optional<std::string> unquote_string(std::string_view quoted);
// The code point of a character constant, quotes included.
std::optional<char32_t> unquote_char(std::string_view quoted);

}  // namespace larch::templates
