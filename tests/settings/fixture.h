/*
 * Each class changes something outside the test in its constructor and puts it back in its
 * destructor, so a test that returns early still cleans up. Environment and working directory
 * belong to the whole process, so tests that use them cannot share it in parallel.
 */
#pragma once
// Small fixtures of the configuration tests: a temporary directory tree that
// removes itself, and scoped environment variables and working directory.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace larch::settings::testing {

class TempDir {
 public:
  // Lower case throughout: the parser lowers included file names.
  TempDir() {
    static int made = 0;
    // The process id keeps simultaneous runs apart, the counter the directories within one run. A
    // tree left under the same name is removed first.
    path_ = std::filesystem::temp_directory_path() /
            ("larch-settings-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` to `relative`, creating its directories.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps carriage returns as given. The temporary stream closes with this
    // statement, so the file is complete on return.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied before the change, which may invalidate the pointer. If the variable was not set,
    // old_ stays empty and the destructor unsets it.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Not copied: the name must outlive this object.
  const char* name_;
  std::optional<std::string> old_;
};

class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& to)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  ~ScopedWorkingDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace larch::settings::testing
