#include "framework/templates/functions/html.h"

#include <string>
#include <utility>

#include "framework/core/utf8.h"
#include "framework/core/value.h"
#include "framework/templates/escaping/escape_functions.h"
#include "framework/templates/escaping/html_references.h"
#include "framework/templates/functions/text.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;
using Args = std::span<const Value>;

constexpr std::size_t none = std::string_view::npos;

// The end (one past the ">") of the tag that starts at `at`: "<", at least
// one character, the first ">" after it. none when there is no such ">".
std::size_t tag_end(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return none;
  const std::size_t close = text.find('>', at + 2);
  return close == none ? none : close + 1;
}

// Calls `tag(begin, end)` for every tag and `plain(begin, end)` for the text
// between them.
template <typename Tag, typename Plain>
void split_tags(std::string_view text, Tag tag, Plain plain) {
  std::size_t done = 0;
  for (std::size_t open = text.find('<'); open != none; open = text.find('<', open + 1)) {
    const std::size_t end = tag_end(text, open);
    if (end == none) break;
    plain(done, open);
    tag(open, end);
    done = end;
    open = end - 1;
  }
  plain(done, text.size());
}

std::string lower_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  split_tags(
      text, [&](std::size_t b, std::size_t e) { core::append_lower(out, text.substr(b, e - b)); },
      [&](std::size_t b, std::size_t e) { out.append(text.substr(b, e - b)); });
  return out;
}

// Removes every stretch from `open` to the first `close` after it.
std::string remove_elements(std::string_view text, std::string_view open, std::string_view close) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = text.find(open); at != none; at = text.find(open, done)) {
    const std::size_t end = text.find(close, at + open.size());
    if (end == none) break;
    out.append(text.substr(done, at - done));
    done = end + close.size();
  }
  out.append(text.substr(done));
  return out;
}

bool is_run_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string tags_to_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  split_tags(
      text, [&](std::size_t, std::size_t) { out += '\n'; },
      [&](std::size_t b, std::size_t e) { out.append(text.substr(b, e - b)); });
  return out;
}

std::string collapse_space_runs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t run = at;
    while (run < text.size() && is_run_space(text[run])) ++run;
    if (run - at >= 2) {
      out += '\n';
      at = run;
    } else {
      out += text[at++];
    }
  }
  return out;
}

Value markup(std::string text) { return Value(Kind::Html, std::move(text)); }

Value script_element(std::string_view path) {
  std::string out = "<script src=\"";
  escape_html(out, path);
  out += "\"></script>";
  return markup(std::move(out));
}

Value stylesheet_link(std::string_view path) {
  std::string out = "<link href=\"";
  escape_html(out, path);
  out += "\" rel=\"stylesheet\" />";
  return markup(std::move(out));
}

}  // namespace

std::string html_to_text(std::string_view html) {
  std::string text = lower_tags(html);
  text = remove_elements(text, "<style", "</style>");
  text = remove_elements(text, "<script", "</script>");
  text = collapse_space_runs(tags_to_line_feeds(text));
  return std::string(trim_space(text));
}

std::string quote_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '\'': out += "&#39;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&#34;"; continue;
      case ' ': out += "&nbsp;"; continue;
      default: break;
    }
    // U+201C and U+201D are E2 80 9C and E2 80 9D.
    if (c == '\xE2' && text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size() &&
        (text[at + 2] == '\x9C' || text[at + 2] == '\x9D')) {
      out += text[at + 2] == '\x9C' ? "&ldquo;" : "&rdquo;";
      at += 2;
      continue;
    }
    out += c;
  }
  return std::string(trim_space(out));
}

std::string unquote_html(std::string_view text) {
  return std::string(trim_space(decode_references(text, ReferencePlace::text)));
}

void add_html_functions(FunctionTable& table) {
  using P = ParamKind;
  auto text_function = [&table](std::string name, auto function) {
    table.add(std::move(name),
              {[function](Args args) { return function(args[0].as_text()); }, {P::Text}});
  };
  text_function("html2str", [](std::string_view text) { return Value(html_to_text(text)); });
  text_function("str2html", [](std::string_view text) { return markup(std::string(text)); });
  text_function("htmlquote", [](std::string_view text) { return Value(quote_html(text)); });
  text_function("htmlunquote", [](std::string_view text) { return Value(unquote_html(text)); });
  text_function("assets_js", script_element);
  text_function("assets_css", stylesheet_link);
}

}  // namespace larch::templates
