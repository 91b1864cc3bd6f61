#pragma once
// What the file system says of a path: its kind, size and modification time
// at full precision, following symbolic links.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larch::staticfiles {

struct FileTime {
  std::int64_t seconds = 0;      // since the Unix epoch
  std::int64_t nanoseconds = 0;  // 0 to 999999999
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct FileStatus {
  enum class Kind { regular, directory, other };
  Kind kind = Kind::other;
  std::int64_t size = 0;
  FileTime modified;

  bool is_directory() const { return kind == Kind::directory; }
};

// The status of `path`; nothing when the file system reports no object there
// (or cannot be asked). A path holding a NUL byte names nothing.
std::optional<FileStatus> file_status(const std::string& path);
// The same for an open file.
std::optional<FileStatus> file_status(int descriptor);
// The same for `relative` (no leading "/"; empty: the directory itself)
// under the open directory `directory`.
std::optional<FileStatus> file_status_at(int directory, std::string_view relative);

}  // namespace larch::staticfiles
