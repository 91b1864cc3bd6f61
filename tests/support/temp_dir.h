#pragma once
// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace larch::testing {

class TempDir {
 public:
  // Lower case throughout: the configuration parser lowers included file names.
  TempDir() {
    static std::atomic<int> made = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::string prefix = "larch-test-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
      path_ = base / (prefix + std::to_string(++made));
      if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("no fresh temporary directory under " + base.string());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in it, as text.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

  // Writes `content` to `relative`, making its directories.
  std::filesystem::path write(const std::filesystem::path& relative,
                              std::string_view content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace larch::testing
