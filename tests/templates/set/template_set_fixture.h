#pragma once
// Small view trees for the template set and render tests: a fresh temporary
// folder that the test fills with files, links and directories, removed at
// the end; and running a template set's execution with its outcome as text.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "framework/core/failure.h"
#include "framework/core/value.h"
#include "framework/templates/set/template_set.h"

namespace larch::templates::testing {

namespace fs = std::filesystem;

class ViewTree {
 public:
  ViewTree() {
    std::string pattern = (fs::temp_directory_path() / "larch-views-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ViewTree(const ViewTree&) = delete;
  ViewTree& operator=(const ViewTree&) = delete;
  ~ViewTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Writes the file below the root, making its directories.
  void write(std::string_view relative, std::string_view text) const {
    fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  void mkdir(std::string_view relative) const { fs::create_directories(root_ / relative); }
  void link(std::string_view relative, const fs::path& target) const {
    fs::create_symlink(target, root_ / relative);
  }
  void remove(std::string_view relative) const { fs::remove_all(root_ / relative); }

  const fs::path& root() const { return root_; }
  std::string path(std::string_view relative) const { return (root_ / relative).string(); }

 private:
  fs::path root_;
};

// Makes the folder the working directory while it lives, for tests of the
// view directory's text as the settings give it ("views").
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& directory) : saved_(fs::current_path()) {
    fs::current_path(directory);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// The output, "error: <text>" for a failure, or "crash: <text>".
inline std::string run(TemplateSet& set, std::string_view directory, std::string_view name,
                       const core::Value& data = core::Value(core::Map{})) {
  std::string out;
  try {
    if (auto failure = set.execute_template(out, name, directory, data)) {
      return "error: " + failure->text;
    }
  } catch (const core::Failure& crash) {
    return "crash: " + std::string(crash.what());
  }
  return out;
}

}  // namespace larch::templates::testing
