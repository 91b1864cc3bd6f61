#include "framework/media/host_mime_database.h"

#include <array>
#include <fstream>
#include <string>

namespace larch::media {
namespace {

constexpr std::array<std::string_view, 2> host_globs = {
    "/usr/local/share/mime/globs2",
    "/usr/share/mime/globs2",
};

constexpr std::array<std::string_view, 4> host_type_lists = {
    "/etc/mime.types",
    "/etc/apache2/mime.types",
    "/etc/apache/mime.types",
    "/etc/httpd/conf/mime.types",
};

bool is_comment_or_blank(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos || line[first] == '#';
}

// A line "weight:type:pattern[:flags]"; only "*.ext" without further
// wildcards names an extension.
void add_glob_line(MediaTypeRegistry& registry, std::string_view line) {
  const auto first_colon = line.find(':');
  if (first_colon == std::string_view::npos) return;
  line.remove_prefix(first_colon + 1);
  const auto second_colon = line.find(':');
  if (second_colon == std::string_view::npos) return;
  const std::string_view type = line.substr(0, second_colon);
  std::string_view pattern = line.substr(second_colon + 1);
  pattern = pattern.substr(0, pattern.find(':'));
  if (pattern.ends_with('\r')) pattern.remove_suffix(1);
  if (type.empty() || !pattern.starts_with("*.") || pattern.size() == 2) return;
  const std::string_view extension = pattern.substr(1);
  if (extension.find_first_of("*?[") != std::string_view::npos) return;
  registry.set_if_absent(extension, type);
}

// A line "type ext ext ...", extensions without their ".".
void add_type_list_line(MediaTypeRegistry& registry, std::string_view line) {
  constexpr std::string_view blanks = " \t\r";
  std::string_view type;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(blanks);
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find_first_of(blanks);
    const std::string_view field = line.substr(0, end);
    if (field.starts_with('#')) break;
    line.remove_prefix(field.size());
    if (type.empty()) {
      type = field;
    } else {
      registry.set(std::string(".").append(field), type);
    }
  }
}

template <typename AddLine>
bool read_lines(std::string_view path, MediaTypeRegistry& registry, AddLine add_line) {
  std::ifstream file{std::string(path)};
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (!is_comment_or_blank(line)) add_line(registry, line);
  }
  return true;
}

}  // namespace

HostMimeFiles default_host_mime_files() { return {host_globs, host_type_lists}; }

void add_host_mime_database(MediaTypeRegistry& registry, const HostMimeFiles& files) {
  for (const std::string_view path : files.globs) {
    if (read_lines(path, registry, add_glob_line)) return;
  }
  for (const std::string_view path : files.type_lists) {
    read_lines(path, registry, add_type_list_line);
  }
}

}  // namespace larch::media
