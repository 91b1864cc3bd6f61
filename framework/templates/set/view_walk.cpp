#include "framework/templates/set/view_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace larch::templates {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

TemplateError system_failure(std::string_view operation, std::string_view path, int error) {
  return {std::string(operation) + " " + std::string(path) + ": " +
          std::error_code(error, std::generic_category()).message()};
}

// Lists the whole directory first, so that the walk below holds one open
// directory at a time. False when the listing broke off.
bool list_names(DIR* dir, std::vector<std::string>& names) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) return errno == 0;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

class Walker {
 public:
  explicit Walker(std::vector<ViewGroup>& groups) : groups_(groups) {}

  // `path` is the directory as opened, `relative` its part below the view
  // directory ("" for the view directory itself).
  std::optional<TemplateError> walk(const std::string& path, const std::string& relative) {
    std::vector<std::string> names;
    {
      DirHandle dir(::opendir(path.c_str()));
      if (!dir) return system_failure("open", path, errno);
      if (!list_names(dir.get(), names)) return std::nullopt;
    }
    const std::size_t group = group_index(relative);
    for (const std::string& name : names) {
      const std::string entry_path = path + "/" + name;
      struct stat status {};
      // An entry gone since the listing is passed over like a link.
      if (::lstat(entry_path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) continue;
      std::string key = relative.empty() ? name : relative + "/" + name;
      if (S_ISDIR(status.st_mode)) {
        if (auto failure = walk(entry_path, key)) return failure;
      } else if (is_template_file_name(name)) {
        groups_[group].keys.push_back(std::move(key));
      }
    }
    return std::nullopt;
  }

 private:
  std::size_t group_index(const std::string& relative) {
    groups_.push_back({relative.empty() ? "." : relative, {}});
    return groups_.size() - 1;
  }

  std::vector<ViewGroup>& groups_;
};

// The directory text with trailing "/" dropped, so that "views/" names its
// entries "views/x" (a lone "/" stays).
std::string directory_path(std::string_view directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  return std::string(directory);
}

}  // namespace

bool is_template_file_name(std::string_view name) {
  for (std::string_view extension : template_extensions) {
    if (name.size() > extension.size() && name.ends_with(extension) &&
        name[name.size() - extension.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

std::optional<TemplateError> walk_view_directory(std::string_view directory,
                                                 std::vector<ViewGroup>& groups) {
  const std::string root = directory_path(directory);
  struct stat status {};
  if (::stat(root.c_str(), &status) != 0) return system_failure("stat", root, errno);
  if (!S_ISDIR(status.st_mode)) return TemplateError{"walk " + root + ": not a directory"};
  return Walker(groups).walk(root, "");
}

}  // namespace larch::templates
