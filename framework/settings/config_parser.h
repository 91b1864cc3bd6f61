#pragma once
// The INI-style configuration syntax: "[section]" headers, "key = value"
// lines, whole-line comments ("#" or ";"), double-quoted values, whole-value
// environment substitution ("${VAR}", "${VAR||fallback}") and
// "include file" lines, whose file is read relative to the including file's
// directory and merged in.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/settings/configuration.h"

namespace larch::settings {

// A failure of the configuration file; what() is the whole message.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole file or throws ConfigError with the operating system's error,
// such as "open conf/app.conf: permission denied".
using FileReader = std::function<std::string(const std::filesystem::path&)>;
std::string read_whole_file(const std::filesystem::path& path);

// Throws ConfigError: the file cannot be read, a line is not understood, an
// included file fails, or includes lead back to a file being parsed.
Sections parse_file(const std::filesystem::path& path, const FileReader& read = read_whole_file);
// As parse_file, for content already read from `path`.
Sections parse_text(std::string_view content, const std::filesystem::path& path,
                    const FileReader& read = read_whole_file);

// The environment substitution applied to every value.
std::string substitute_environment(std::string_view value);

}  // namespace larch::settings
