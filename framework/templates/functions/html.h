#pragma once
// The HTML functions: "html2str", "str2html", "htmlquote", "htmlunquote",
// "assets_js" and "assets_css".

#include <string>
#include <string_view>

#include "framework/templates/language/function_table.h"

namespace larch::templates {

// Plain text from HTML: tags lowered, style and script elements removed,
// other tags and runs of white space made line feeds, the ends trimmed.
// Character references stay as they are.
std::string html_to_text(std::string_view html);

// & ' < > and the double quote as references, the curly double quotes as
// &ldquo; and &rdquo;, blanks as &nbsp;, then the ends trimmed.
std::string quote_html(std::string_view text);

// Every character reference decoded as HTML5 decodes them in text, then the
// ends trimmed.
std::string unquote_html(std::string_view text);

void add_html_functions(FunctionTable& table);

}  // namespace larch::templates
