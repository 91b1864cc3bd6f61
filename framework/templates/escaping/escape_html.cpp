#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/ascii_class.h"
#include "framework/templates/escaping/escape_context.h"
#include "framework/templates/escaping/escape_functions.h"

namespace larch::templates {
namespace {

constexpr std::string_view replacement_char = "\xEF\xBF\xBD";

// The reference for one character, or empty when it passes.
std::string_view reference_for(char c, bool unquoted, bool keep_amp) {
  switch (c) {
    case '&': return keep_amp ? std::string_view() : "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    case '\'': return "&#39;";
    case '\0': return replacement_char;
    default: break;
  }
  if (!unquoted) return {};
  switch (c) {
    case ' ': return "&#32;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\f': return "&#12;";
    case '\r': return "&#13;";
    case '=': return "&#61;";
    case '`': return "&#96;";
    default: return {};
  }
}

// Which bytes need a reference: 1 always, 2 only in unquoted values.
constexpr std::array<std::uint8_t, 256> special_bytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned char c : std::string_view("&<>\"'\0", 6)) table[c] = 1;
  for (unsigned char c : std::string_view(" \t\n\f\r=`")) table[c] = 2;
  return table;
}();

void escape(std::string& out, std::string_view text, bool unquoted, bool keep_amp) {
  const std::uint8_t level = unquoted ? 2 : 1;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t special = special_bytes[static_cast<unsigned char>(text[i])];
    if (special == 0 || special > level) continue;
    std::string_view ref = reference_for(text[i], unquoted, keep_amp);
    if (ref.empty()) continue;
    out.append(text.substr(run, i - run));
    out.append(ref);
    run = i + 1;
  }
  out.append(text.substr(run));
}

bool starts_tag(std::string_view s, std::size_t i) {
  if (s[i] != '<' || i + 1 >= s.size()) return false;
  char c = s[i + 1];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
}

// Index just past the tag or comment starting at markup[i] (or the end).
std::size_t skip_tag(std::string_view markup, std::size_t i) {
  if (markup.substr(i, 4) == "<!--") {
    auto end = markup.find("-->", i + 4);
    return end == std::string_view::npos ? markup.size() : end + 3;
  }
  char quote = 0;
  for (std::size_t j = i + 1; j < markup.size(); ++j) {
    char c = markup[j];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return j + 1;
    }
  }
  return markup.size();
}

using core::ascii::is_alpha;

}  // namespace

void escape_html(std::string& out, std::string_view text) { escape(out, text, false, false); }

void escape_html_unquoted(std::string& out, std::string_view text) {
  escape(out, text, true, false);
}

void escape_html_unquoted_escaped(std::string& out, std::string_view html) {
  escape(out, html, true, true);
}

void escape_markup_for_attr(std::string& out, std::string_view markup, bool unquoted) {
  std::size_t i = 0;
  while (i < markup.size()) {
    std::size_t next = i;
    while (next < markup.size() && !starts_tag(markup, next)) ++next;
    escape(out, markup.substr(i, next - i), unquoted, true);
    i = next < markup.size() ? skip_tag(markup, next) : next;
  }
}

void filter_attr_name(std::string& out, std::string_view name) {
  bool valid = !name.empty() && is_alpha(name[0]);
  for (char c : name) {
    if (!valid) break;
    valid = is_alpha(c) || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '.' ||
            c == '-';
  }
  if (valid && attr_kind_of(name, Element::None) == AttrKind::Plain) out.append(name);
  else out.append(refused_value);
}

}  // namespace larch::templates
