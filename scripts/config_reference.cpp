// Writes the settings' tables of docs/configuration.md from the descriptor
// table and the descriptions beside it, between the two marker lines; the
// prose around them is the document's own.
//
//   config_reference FILE           rewrites FILE
//   config_reference --check FILE   exits 1 when FILE is not what it would write

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/core/ascii_case.h"
#include "framework/settings/config_apply.h"
#include "framework/settings/field_descriptions.h"
#include "framework/settings/settings.h"

namespace {

using namespace larch::settings;

constexpr std::string_view begin_marker =
    "<!-- The settings' tables below are written by `make docs` from framework/settings. -->";
constexpr std::string_view end_marker = "<!-- End of the settings' tables. -->";

std::string_view type_word(FieldType type) {
  switch (type) {
    case FieldType::Bool:
      return "bool";
    case FieldType::Int:
      return "int";
    case FieldType::Int64:
      return "int64";
    case FieldType::String:
      return "string";
    case FieldType::StringList:
      return "string list";
    case FieldType::StringMap:
      return "string map";
    case FieldType::Function:
      return "function";
    case FieldType::Group:
      return "group";
  }
  return "";
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A default as a reader writes it, in code type.
struct DefaultText {
  std::string operator()(std::monostate) const { return "none"; }
  std::string operator()(bool value) const { return value ? "`true`" : "`false`"; }
  std::string operator()(std::int64_t value) const { return "`" + std::to_string(value) + "`"; }
  std::string operator()(std::string_view value) const { return "`" + quoted(value) + "`"; }
  std::string operator()(const StringList& list) const {
    std::string text = "`[";
    for (const std::string& item : list) text += (text.size() > 2 ? ", " : "") + quoted(item);
    return text + "]`";
  }
  std::string operator()(const StringMap& map) const {
    std::string text = "`{";
    for (const auto& [key, value] : map) {
      text += (text.size() > 2 ? ", " : "") + quoted(key) + ": " + quoted(value);
    }
    return text + "}`";
  }
};

// The top-level group field whose section sets the text fields of `group`,
// or null: only the groups of the top level have one.
const FieldDescriptor* section_of(FieldGroup group) {
  for (const FieldDescriptor* field : fields_of(FieldGroup::Top)) {
    if (field->type == FieldType::Group && field->opens == group) return field;
  }
  return nullptr;
}

std::string section_name(const FieldDescriptor& group_field) {
  return "`[" + larch::core::ascii::to_lower(group_field.name) + "]`";
}

std::string anchor(std::string_view heading) { return "#" + larch::core::ascii::to_lower(heading); }

std::string key_cell(const FieldDescriptor& field) {
  if (field.type == FieldType::Group) {
    const FieldDescriptor* section = section_of(field.opens);
    return section ? "section " + section_name(*section) : "no section";
  }
  const std::string_view key = file_key(field);
  if (key.empty()) return "not from the file";
  if (key != field.name || field.type == FieldType::StringList ||
      field.type == FieldType::StringMap) {
    return "[`" + std::string(key) + "`](" + anchor(key) + ")";
  }
  std::string cell = "`" + std::string(key) + "`";
  if (const FieldDescriptor* section = section_of(field.group);
      section && field.type == FieldType::String) {
    cell += ", or in " + section_name(*section);
  }
  return cell;
}

std::string default_cell(const FieldDescriptor& field) {
  if (field.type == FieldType::Group) return "[below](" + anchor(field.name) + ")";
  if (field.type == FieldType::Function) return "the panic guard";
  return std::visit(DefaultText{}, field.default_value);
}

std::string escaped(std::string_view cell) {
  std::string text;
  for (const char c : cell) {
    if (c == '|') text += '\\';
    text += c;
  }
  return text;
}

std::string heading(FieldGroup group) {
  return group == FieldGroup::Top ? "Top level" : std::string(group_name(group));
}

std::string tables() {
  std::ostringstream out;
  const FieldGroup groups[] = {FieldGroup::Top, FieldGroup::Listen, FieldGroup::WebConfig,
                               FieldGroup::Session, FieldGroup::Log};
  for (const FieldGroup group : groups) {
    out << "\n### " << heading(group) << "\n\n"
        << "| Setting | Type | Default | Set by | What it does |\n"
        << "|---|---|---|---|---|\n";
    for (const FieldDescriptor* field : fields_of(group)) {
      out << "| `" << field->name << "` | " << type_word(field->type) << " | "
          << escaped(default_cell(*field)) << " | " << escaped(key_cell(*field)) << " | "
          << escaped(describe(*field)) << " |\n";
    }
  }
  return out.str();
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The document with the text between its markers replaced by the tables.
std::string rewritten(const std::string& document, const std::string& path) {
  const auto begin = document.find(begin_marker);
  const auto end = document.find(end_marker);
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    throw std::runtime_error(path + " lacks the marker lines \"" + std::string(begin_marker) +
                             "\" and \"" + std::string(end_marker) + "\"");
  }
  const auto after_begin = begin + begin_marker.size();
  return document.substr(0, after_begin) + "\n" + tables() + "\n" + document.substr(end);
}

// The first line where the two texts part, counted from 1.
std::size_t first_difference(const std::string& a, const std::string& b) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\n') ++line;
  }
  return line;
}

int run(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: config_reference [--check] docs/configuration.md\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  const std::string document = read_whole(path);
  const std::string written = rewritten(document, path);
  if (check) {
    if (written == document) return 0;
    std::cerr << path << " differs from the settings' descriptor table from line "
              << first_difference(document, written)
              << " on; run `make docs` and commit the file it writes\n";
    return 1;
  }
  if (written != document) std::ofstream(path, std::ios::binary | std::ios::trunc) << written;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "config_reference: " << failure.what() << '\n';
    return 2;
  }
}
