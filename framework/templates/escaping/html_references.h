#pragma once
// The character references of HTML5: the table of named references, and
// decoding every reference in a text as a browser does.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larch::templates {

// The characters a reference name stands for. Names are looked up as
// written after "&", with their ";" when they have one ("amp;"); the legacy
// names that may stand without ";" are listed without it as well ("amp").
std::optional<std::string_view> named_reference(std::string_view name);

// The longest name in the list, ";" included.
inline constexpr std::size_t longest_reference_name = 32;

// Where the decoded text stands. In an attribute value a legacy name without
// its ";" that is followed by "=" or a letter or digit stays as written.
enum class ReferencePlace { text, attribute };

// The text with its named and numeric references decoded: the longest name
// that matches, numbers with HTML5's repairs (U+FFFD for 0, surrogates and
// numbers beyond U+10FFFF; the windows-1252 characters for 0x80 to 0x9F).
// What is no reference stays as written.
std::string decode_references(std::string_view text, ReferencePlace place);

}  // namespace larch::templates
