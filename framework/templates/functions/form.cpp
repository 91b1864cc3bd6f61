#include "framework/templates/functions/form.h"

#include <array>
#include <vector>

#include "framework/core/text_form.h"
#include "framework/templates/escaping/escape_functions.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;
using Args = std::span<const Value>;

constexpr std::array<std::string_view, 23> input_types = {
    "text",  "password", "checkbox", "radio", "submit", "reset",          "hidden", "image",
    "file",  "button",   "search",   "email", "url",    "tel",            "number", "range",
    "date",  "month",    "week",     "time",  "datetime", "datetime-local", "color"};

bool is_input_type(std::string_view type) {
  for (auto input : input_types) {
    if (input == type) return true;
  }
  return false;
}

bool settable(const core::Field& field) {
  return !field.name.empty() && field.name[0] >= 'A' && field.name[0] <= 'Z';
}

bool renderable(const Value& value) {
  switch (value.kind()) {
    case Kind::Nil:
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float: return true;
    default: return value.is_text_kind();
  }
}

// A quoted tag value without its quotes; nullopt when malformed.
std::optional<std::string> unquote(std::string_view quoted) {
  std::string out;
  for (std::size_t at = 0; at < quoted.size(); ++at) {
    if (quoted[at] != '\\') {
      out += quoted[at];
      continue;
    }
    if (++at == quoted.size()) return std::nullopt;
    switch (quoted[at]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;) {
    parts.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  parts.push_back(text);
  return parts;
}

// "1", "t", "T", "true", "TRUE" and "True"; anything else is false.
bool reads_true(std::string_view text) {
  return text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" ||
         text == "True";
}

struct FieldForm {
  std::string name;
  std::string type = "text";
  std::string label;
  bool skip = false;
};

FieldForm form_of(const core::Field& field) {
  FieldForm form{field.name, "text", field.name + ": "};
  const std::string tag = tag_value(field.tag, "form").value_or("");
  const auto parts = split_commas(tag);
  switch (parts.size()) {
    case 1:
      if (parts[0] == "-") {
        form.skip = true;
      } else if (!parts[0].empty()) {
        form.name = parts[0];
      }
      break;
    case 2:
    case 3:
      if (!parts[0].empty()) form.name = parts[0];
      if (!parts[1].empty()) form.type = parts[1];
      if (parts.size() == 3 && !parts[2].empty()) form.label = parts[2];
      break;
    default: break;
  }
  return form;
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

void append_field(std::string& out, const core::Field& field, const FieldForm& form) {
  const std::string id = tag_value(field.tag, "id").value_or("");
  const std::string css_class = tag_value(field.tag, "class").value_or("");
  const std::string required_tag = tag_value(field.tag, "required").value_or("");
  const bool required = !required_tag.empty() && required_tag != "-" && reads_true(required_tag);
  std::string value;
  escape_html(value, core::to_text(field.value));

  out += form.label;
  const bool input = is_input_type(form.type);
  out += '<';
  out += input ? std::string_view("input") : std::string_view(form.type);
  if (!id.empty()) append_attribute(out, "id", id);
  if (!css_class.empty()) append_attribute(out, "class", css_class);
  append_attribute(out, "name", form.name);
  if (input) {
    append_attribute(out, "type", form.type);
    append_attribute(out, "value", value);
  }
  if (required) out += " required";
  out += '>';
  if (!input) {
    out += value;
    out += "</";
    out += form.type;
    out += '>';
  }
}

}  // namespace

std::optional<std::string> tag_value(std::string_view tag, std::string_view key) {
  while (true) {
    while (!tag.empty() && tag[0] == ' ') tag.remove_prefix(1);
    if (tag.empty()) return std::nullopt;
    std::size_t colon = 0;
    while (colon < tag.size() && tag[colon] > ' ' && tag[colon] != ':' && tag[colon] != '"' &&
           tag[colon] != 0x7F) {
      ++colon;
    }
    if (colon == 0 || colon + 1 >= tag.size() || tag[colon] != ':' || tag[colon + 1] != '"') {
      return std::nullopt;
    }
    const std::string_view name = tag.substr(0, colon);
    std::size_t close = colon + 2;
    while (close < tag.size() && tag[close] != '"') close += tag[close] == '\\' ? 2 : 1;
    if (close >= tag.size()) return std::nullopt;
    if (name == key) return unquote(tag.substr(colon + 2, close - colon - 2));
    tag.remove_prefix(close + 1);
  }
}

std::string render_form(const Value& value) {
  std::string out;
  if (value.kind() != Kind::Record) return out;
  bool first = true;
  for (const core::Field& field : value.as_record().fields) {
    if (!settable(field) || !renderable(field.value)) continue;
    const FieldForm form = form_of(field);
    if (form.skip) continue;
    if (!first) out += "</br>";
    first = false;
    append_field(out, field, form);
  }
  return out;
}

void add_form_functions(FunctionTable& table) {
  table.add("renderform",
            {[](Args args) { return Value(Kind::Html, render_form(args[0])); }, {ParamKind::Any}});
}

}  // namespace larch::templates
