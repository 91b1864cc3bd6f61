#pragma once
// The few pieces of HTML the admin pages share: a whole document around a
// body, and table rows with escaped cells.

#include <initializer_list>
#include <string>
#include <string_view>

namespace larch::admin {

// Appends the text with & < > " ' written as character references.
void append_escaped(std::string& out, std::string_view text);

// A whole HTML document titled `title`, with a link back to the index above
// the body; `body` is markup.
std::string html_document(std::string_view title, std::string_view body);

// "<tr>" with one escaped "<th>" or "<td>" per text, "</tr>".
void append_header_row(std::string& out, std::initializer_list<std::string_view> cells);
void append_row(std::string& out, std::initializer_list<std::string_view> cells);

}  // namespace larch::admin
