#pragma once
// A temporary file that exists exactly as long as its owner: made with
// mkstemp in the system temp directory (TMPDIR, else /tmp), closed and
// removed by the destructor.

#include <string>
#include <string_view>
#include <utility>

namespace larch::context {

class TempFile {
 public:
  // Creates an empty file named `prefix` followed by six random characters.
  // Throws std::system_error when the file cannot be made.
  static TempFile create(std::string_view prefix);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Appends all of `bytes`; throws std::system_error on failure (disk full).
  void write(std::string_view bytes);

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }  // open for reading and writing

 private:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void release() noexcept;

  int fd_ = -1;
  std::string path_;
};

}  // namespace larch::context
