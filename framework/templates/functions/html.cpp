#include "framework/templates/functions/html.h"

#include <cstdint>
#include <string>
#include <utility>

#include "framework/core/hex_digit.h"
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

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The code point a numeric reference stands for, after HTML5's repairs.
char32_t repaired_code_point(std::uint32_t number) {
  // Numbers 0x80..0x9F name the windows-1252 characters; 0 marks the holes.
  static constexpr char16_t windows_1252[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (number == 0 || number > core::max_rune || (number >= 0xD800 && number <= 0xDFFF)) {
    return core::replacement_rune;
  }
  if (number >= 0x80 && number <= 0x9F && windows_1252[number - 0x80] != 0) {
    return windows_1252[number - 0x80];
  }
  return number;
}

// Decodes the numeric reference after "&#" at text[at...]; returns the end,
// or none when no digits follow.
std::size_t decode_numeric(std::string_view text, std::size_t at, std::string& out) {
  const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
  const std::size_t digit = hex ? at + 1 : at;
  const std::uint32_t base = hex ? 16 : 10;
  std::uint32_t number = 0;
  std::size_t end = digit;
  for (; end < text.size(); ++end) {
    const int value = core::hex_value(text[end]);
    if (value < 0 || static_cast<std::uint32_t>(value) >= base) break;
    // Stays above the last code point once beyond it, without overflowing.
    if (number <= core::max_rune) number = number * base + static_cast<std::uint32_t>(value);
  }
  if (end == digit) return none;
  core::append_rune(out, repaired_code_point(number));
  return end < text.size() && text[end] == ';' ? end + 1 : end;
}

// Decodes the named reference after "&" at text[at...]: the name with its
// ";", else the longest name that may stand without one. none when no name
// matches.
std::size_t decode_named(std::string_view text, std::size_t at, std::string& out) {
  std::size_t run = at;
  while (run < text.size() && run - at < longest_reference_name && is_ascii_alnum(text[run])) ++run;
  if (run < text.size() && text[run] == ';') {
    if (auto characters = named_reference(text.substr(at, run + 1 - at))) {
      out += *characters;
      return run + 1;
    }
  }
  for (std::size_t end = run; end > at; --end) {
    if (auto characters = named_reference(text.substr(at, end - at))) {
      out += *characters;
      return end;
    }
  }
  return none;
}

std::string decode_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t amp = text.find('&'); amp != none; amp = text.find('&', at)) {
    out.append(text.substr(at, amp - at));
    std::size_t end = none;
    if (amp + 1 < text.size() && text[amp + 1] == '#') {
      end = decode_numeric(text, amp + 2, out);
    } else if (amp + 1 < text.size() && is_ascii_alnum(text[amp + 1])) {
      end = decode_named(text, amp + 1, out);
    }
    if (end == none) {
      out += '&';
      end = amp + 1;
    }
    at = end;
  }
  out.append(text.substr(at));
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
  return std::string(trim_space(decode_references(text)));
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
