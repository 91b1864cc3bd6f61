#include "framework/templates/set/entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "framework/core/failure.h"
#include "framework/core/file_descriptor.h"
#include "framework/core/path_clean.h"
#include "framework/logs/logger.h"
#include "framework/templates/escaping/escape_pass.h"
#include "framework/templates/set/scan.h"
#include "framework/templates/set/view_walk.h"

namespace larch::templates {
namespace {

struct ReadFailure {
  bool at_open;
  std::string text;
};

std::string errno_text(std::string_view operation, std::string_view path, int error) {
  return std::string(operation) + " " + std::string(path) + ": " +
         std::error_code(error, std::generic_category()).message();
}

std::optional<ReadFailure> read_whole_file(const std::string& path, std::string& out) {
  const core::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return ReadFailure{true, errno_text("open", path, errno)};
  out.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure{false, errno_text("read", path, errno)};
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::string join(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined.append("/").append(b);
  return core::clean_path(joined);
}

std::string join(std::string_view a, std::string_view b, std::string_view c) {
  std::string joined(a);
  joined.append("/").append(b).append("/").append(c);
  return core::clean_path(joined);
}

// The directory part of a slash-separated name: "." when it has none.
std::string_view directory_part(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : name.substr(0, slash);
}

class EntryBuilder {
 public:
  EntryBuilder(const EntrySource& source, Namespace& entry) : source_(source), entry_(entry) {}

  // Template loading of `name`; `parent` is the resolved name of the file
  // that references it, empty for none. Fills `references` with every name
  // that this file's own text references.
  std::optional<TemplateError> load(std::string_view name, std::string_view parent,
                                    std::vector<std::string>& references) {
    std::string resolved;
    std::string file;
    if (name.starts_with("../")) {
      const std::string_view parent_directory = directory_part(parent);
      resolved = join(parent_directory, name);
      file = join(source_.view_directory, parent_directory, name);
    } else {
      resolved = std::string(name);
      file = join(source_.view_directory, name);
    }

    std::string text;
    if (auto failure = read_whole_file(file, text)) {
      if (failure->at_open) {
        throw core::Failure(core::Value("can't find template file:" + std::string(name)));
      }
      return TemplateError{std::move(failure->text)};
    }
    if (auto failure = entry_.parse(name, text)) return failure;

    std::vector<std::string_view> found =
        scan_named_actions(text, source_.delimiters.left, "template");
    references.assign(found.begin(), found.end());
    for (std::string_view reference : found) {
      if (entry_.find(reference) || !is_template_file_name(reference)) continue;
      std::vector<std::string> nested;
      if (auto failure = load(reference, resolved, nested)) return failure;
    }
    return std::nullopt;
  }

  // Brings in the siblings that define a referenced name the entry lacks.
  void search_siblings(const std::vector<std::string>& references) {
    std::string text;
    for (const std::string& wanted : references) {
      if (entry_.find(wanted)) continue;
      for (const std::string& sibling : source_.siblings) {
        if (auto failure = read_whole_file(join(source_.view_directory, sibling), text)) {
          if (failure->at_open) {
            logs::debug("template file parse error, not success open file:", failure->text);
          } else {
            logs::debug("template file parse error, not success read file:", failure->text);
          }
          continue;
        }
        if (!defines(text, wanted)) continue;
        std::vector<std::string> sibling_references;
        if (auto failure = load(sibling, "", sibling_references)) {
          logs::debug("template parse file err:", failure->text);
          continue;
        }
        search_siblings(sibling_references);
      }
    }
  }

 private:
  bool defines(std::string_view text, std::string_view wanted) const {
    const auto names = scan_named_actions(text, source_.delimiters.left, "define");
    return std::find(names.begin(), names.end(), wanted) != names.end();
  }

  const EntrySource& source_;
  Namespace& entry_;
};

}  // namespace

BuiltEntry build_entry(std::string_view key, const EntrySource& source) {
  BuiltEntry built;
  auto entry = std::make_unique<Namespace>(source.functions, source.delimiters);
  entry->set_escape_pass(escape_templates);
  EntryBuilder builder(source, *entry);
  std::vector<std::string> references;
  if ((built.failure = builder.load(key, "", references))) return built;
  builder.search_siblings(references);
  built.entry = std::move(entry);
  return built;
}

}  // namespace larch::templates
