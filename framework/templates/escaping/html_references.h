#pragma once
// The named character references of HTML5, for decoding them in text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace larch::templates {

// The characters a reference name stands for. Names are looked up as
// written after "&", with their ";" when they have one ("amp;"); the legacy
// names that may stand without ";" are listed without it as well ("amp").
std::optional<std::string_view> named_reference(std::string_view name);

// The longest name in the list, ";" included.
inline constexpr std::size_t longest_reference_name = 32;

}  // namespace larch::templates
