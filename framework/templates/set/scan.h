#pragma once
// The scans that find which files an entry needs, run on a file's raw text
// (comments included) before or besides parsing: every occurrence of the
// left delimiter, blanks (U+0020 only), the word, at least one blank and a
// double-quoted name. A trim marker or other white space after the
// delimiter hides the action from the scan.
//
//   scan_named_actions(R"({{template "header.tpl" .}})", "{{", "template")
//       -> {"header.tpl"}

#include <string_view>
#include <vector>

namespace larch::templates {

// The names in the order of the text; they view `text`.
std::vector<std::string_view> scan_named_actions(std::string_view text, std::string_view left,
                                                 std::string_view word);

}  // namespace larch::templates
