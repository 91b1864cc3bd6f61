#pragma once
// Small text operations of the configuration reader. White space is ASCII
// (core/ascii_class.h): the file's keys and the settings' names are ASCII
// (their case is folded with core/ascii_case.h).

#include <string_view>
#include <vector>

namespace larch::settings {

// Removes every `c` at both ends.
std::string_view trim_char(std::string_view text, char c);
// The parts between every occurrence of `separator` (an empty text is one
// empty part).
std::vector<std::string_view> split(std::string_view text, std::string_view separator);
// The runs of non-space characters.
std::vector<std::string_view> split_fields(std::string_view text);

}  // namespace larch::settings
