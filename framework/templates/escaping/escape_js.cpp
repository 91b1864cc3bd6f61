#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "framework/core/text_form.h"
#include "framework/templates/escaping/escape_functions.h"

namespace larch::templates {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void unicode_escape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(code >> shift) & 0xF];
}

bool is_regexp_special(char c) {
  return std::string_view("\\^$.*+?()[]{}|/").find(c) != std::string_view::npos;
}

// The short escape for a character, or empty when it has none in this literal.
std::string_view short_escape(char c, JsQuote quote) {
  if (quote == JsQuote::Regexp) {
    switch (c) {
      case '\n': return "\\n";
      case '\r': return "\\r";
      case '\t': return "\\t";
      default: return {};
    }
  }
  switch (c) {
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '/': return "\\/";
    case '"': return "\\\"";
    case '\'': return quote == JsQuote::Json ? std::string_view() : "\\'";
    case '`': return quote == JsQuote::Json ? std::string_view() : "\\`";
    case '$': return quote == JsQuote::Template ? "\\$" : std::string_view();
    case '{': return quote == JsQuote::Template ? "\\{" : std::string_view();
    default: return {};
  }
}

bool needs_unicode_escape(char c) {
  auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' ||
         c == '`';
}

void write_json_value(std::string& out, const core::Value& value, bool top);

void write_json_string(std::string& out, std::string_view text) {
  out += '"';
  escape_js_text(out, text, JsQuote::Json);
  out += '"';
}

void write_number(std::string& out, double d, bool top) {
  if (std::isnan(d) || std::isinf(d)) {
    // JSON has no such numbers; a bare value can still be exact.
    if (!top) out += "null";
    else out += std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  out.append(buffer, end);
}

template <typename Integer>
void write_integer(std::string& out, Integer i) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, i);
  out.append(buffer, end);
}

void write_json_value(std::string& out, const core::Value& value, bool top) {
  using core::Kind;
  switch (value.kind()) {
    case Kind::Nil:
    case Kind::Function: out += "null"; return;
    case Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case Kind::Int: return write_integer(out, value.as_int());
    case Kind::Uint: return write_integer(out, value.as_uint());
    case Kind::Float: return write_number(out, value.as_float(), top);
    case Kind::JS: out.append(value.as_text()); return;
    case Kind::JSStr:
      out += '"';
      out.append(value.as_text());
      out += '"';
      return;
    case Kind::Text:
    case Kind::Html:
    case Kind::HtmlAttr:
    case Kind::CSS:
    case Kind::URL:
    case Kind::Srcset:
    case Kind::Error: return write_json_string(out, value.as_text());
    case Kind::List: {
      out += '[';
      bool first = true;
      for (const auto& element : value.as_list()) {
        if (!first) out += ',';
        first = false;
        write_json_value(out, element, false);
      }
      out += ']';
      return;
    }
    case Kind::Map: {
      out += '{';
      bool first = true;
      for (const auto& [key, element] : value.as_map()) {
        if (!first) out += ',';
        first = false;
        write_json_string(out, key.is_text_kind() ? std::string(key.as_text()) : core::to_text(key));
        out += ':';
        write_json_value(out, element, false);
      }
      out += '}';
      return;
    }
    case Kind::Record: {
      out += '{';
      bool first = true;
      for (const auto& field : value.as_record().fields) {
        if (!first) out += ',';
        first = false;
        write_json_string(out, field.name);
        out += ':';
        write_json_value(out, field.value, false);
      }
      out += '}';
      return;
    }
    case Kind::Complex:
    case Kind::Time: return write_json_string(out, core::to_text(value));
  }
}

}  // namespace

void escape_js_text(std::string& out, std::string_view text, JsQuote quote) {
  std::size_t run = 0;
  auto flush = [&](std::size_t i) { out.append(text.substr(run, i - run)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // U+2028 and U+2029 end a line in JS.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      flush(i);
      unicode_escape(out, text[i + 2] == '\xA8' ? 0x2028 : 0x2029);
      i += 2;
      run = i + 1;
      continue;
    }
    std::string_view short_form = short_escape(c, quote);
    if (!short_form.empty()) {
      flush(i);
      out.append(short_form);
      run = i + 1;
    } else if (needs_unicode_escape(c) || (quote == JsQuote::Regexp && c == '-')) {
      flush(i);
      unicode_escape(out, static_cast<unsigned char>(c));
      run = i + 1;
    } else if (quote == JsQuote::Regexp && is_regexp_special(c)) {
      flush(i);
      out += '\\';
      out += c;
      run = i + 1;
    }
  }
  flush(text.size());
}

void write_js_value(std::string& out, const core::Value& value) {
  if (value.kind() == core::Kind::JS) {
    out.append(value.as_text());
    return;
  }
  out += ' ';
  write_json_value(out, value, true);
  out += ' ';
}

}  // namespace larch::templates
