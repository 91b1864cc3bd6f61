#pragma once
// An open file descriptor, closed when its owner goes.

#include <string>
#include <system_error>
#include <utility>

namespace larch::staticfiles {

class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  OpenFile& operator=(OpenFile&& other) noexcept;

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// Opens the file or directory for reading. Opening never waits: a pipe
// without a writer opens at once (and is then refused by the callers, which
// serve regular files and directories only).
OpenFile open_for_reading(const std::string& path, std::error_code& error);

}  // namespace larch::staticfiles
