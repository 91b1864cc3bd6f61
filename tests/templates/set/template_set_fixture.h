#pragma once
// Small view trees for the template set and render tests: a fresh temporary
// folder that the test fills with files, links and directories, removed at
// the end; and running a template set's execution with its outcome as text.
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/core/failure.h"
#include "framework/core/value.h"
#include "framework/templates/set/template_set.h"
#include "tests/support/temp_dir.h"

namespace larch::templates::testing {

namespace fs = std::filesystem;

class ViewTree {
 public:
  // Writes the file below the root, making its directories.
  void write(std::string_view relative, std::string_view text) const {
    folder_.write(relative, text);
  }
  void mkdir(std::string_view relative) const { fs::create_directories(root() / relative); }
  void link(std::string_view relative, const fs::path& target) const {
    fs::create_symlink(target, root() / relative);
  }
  void remove(std::string_view relative) const { fs::remove_all(root() / relative); }

  const fs::path& root() const { return folder_.path(); }
  std::string path(std::string_view relative) const { return folder_.file(relative); }

 private:
  larch::testing::TempDir folder_;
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
