#include "framework/settings/config_parser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "framework/core/ascii_case.h"
#include "framework/core/ascii_class.h"
#include "framework/core/error_reason.h"
#include "framework/core/file_descriptor.h"
#include "framework/core/formatter.h"
#include "framework/settings/text_helpers.h"

namespace larch::settings {
namespace {

std::string os_error(std::string_view operation, const std::filesystem::path& path, int error) {
  std::string message(operation);
  message += ' ';
  message += path.string();
  message += ": ";
  message += core::system_reason(error);
  return message;
}

// Identifies a file across spellings and links, so that an include loop is
// seen however its paths are written.
std::filesystem::path identity(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : canonical;
}

class Parser {
 public:
  explicit Parser(const FileReader& read) : read_(read) {}

  void parse_file(const std::filesystem::path& path) {
    const std::string content = read_(path);
    parse_text(content, path);
  }

  void parse_text(std::string_view content, const std::filesystem::path& path) {
    const std::filesystem::path id = identity(path);
    for (const Open& open : open_) {
      if (open.id == id) throw ConfigError(loop_message(path));
    }
    open_.push_back({id, path});
    parse_lines(content, path.parent_path());
    open_.pop_back();
  }

  Sections take() { return std::move(sections_); }

 private:
  struct Open {
    std::filesystem::path id;
    std::filesystem::path written;
  };

  std::string loop_message(const std::filesystem::path& again) const {
    std::string message = "include loop:";
    for (const Open& open : open_) message += " " + open.written.string() + " ->";
    message += " " + again.string();
    return message;
  }

  void parse_lines(std::string_view content, const std::filesystem::path& directory) {
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    std::string section = "default";
    while (!content.empty()) {
      const auto end = content.find('\n');
      const std::string_view raw = content.substr(0, end);
      content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
      parse_line(core::ascii::trim_space(raw), section, directory);
    }
  }

  void parse_line(std::string_view line, std::string& section,
                  const std::filesystem::path& directory) {
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = core::ascii::to_lower(line.substr(1, line.size() - 2));
      sections_[section];
      return;
    }
    Section& current = sections_[section];
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      include_or_fail(line, directory);
      return;
    }
    std::string_view value = core::ascii::trim_space(line.substr(equals + 1));
    if (value.starts_with('"')) value = trim_char(value, '"');
    current[core::ascii::to_lower(core::ascii::trim_space(line.substr(0, equals)))] = substitute_environment(value);
  }

  void include_or_fail(std::string_view line, const std::filesystem::path& directory) {
    const std::string lowered = core::ascii::to_lower(line);
    const auto fields = split_fields(lowered);
    if (fields.size() != 2 || fields[0] != "include") {
      throw ConfigError(core::sprintf("read the content error: %q, should key = val",
                                      std::string(line)));
    }
    const std::filesystem::path name(std::string(trim_char(fields[1], '"')));
    parse_file(name.is_absolute() ? name : (directory / name).lexically_normal());
  }

  const FileReader& read_;
  std::vector<Open> open_;
  Sections sections_;
};

}  // namespace

std::string read_whole_file(const std::filesystem::path& path) {
  const core::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw ConfigError(os_error("open", path, errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ConfigError(os_error("read", path, errno));
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

Sections parse_file(const std::filesystem::path& path, const FileReader& read) {
  Parser parser(read);
  parser.parse_file(path);
  return parser.take();
}

Sections parse_text(std::string_view content, const std::filesystem::path& path,
                    const FileReader& read) {
  Parser parser(read);
  parser.parse_text(content, path);
  return parser.take();
}

std::string substitute_environment(std::string_view value) {
  if (value.size() < 3 || !value.starts_with("${") || !value.ends_with('}')) {
    return std::string(value);
  }
  const std::string_view inner = value.substr(2);
  const auto bars = inner.find("||");
  const auto brace = inner.find('}');
  std::string_view fallback;
  std::string_view name;
  if (bars != std::string_view::npos && bars < brace) {
    name = inner.substr(0, bars);
    fallback = inner.substr(bars + 2, inner.size() - bars - 3);
  } else {
    name = inner.substr(0, brace);
  }
  const char* set = std::getenv(std::string(name).c_str());
  return set != nullptr && *set != '\0' ? std::string(set) : std::string(fallback);
}

}  // namespace larch::settings
