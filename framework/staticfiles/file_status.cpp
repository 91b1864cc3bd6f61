#include "framework/staticfiles/file_status.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstring>

namespace larch::staticfiles {
namespace {

FileStatus from_stat(const struct stat& info) {
  FileStatus status;
  if (S_ISREG(info.st_mode)) {
    status.kind = FileStatus::Kind::regular;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = FileStatus::Kind::directory;
  }
  status.size = static_cast<std::int64_t>(info.st_size);
  status.modified = {static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  return status;
}

}  // namespace

std::optional<FileStatus> file_status(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return from_stat(info);
}

std::optional<FileStatus> file_status(int descriptor) {
  struct stat info;
  if (::fstat(descriptor, &info) != 0) return std::nullopt;
  return from_stat(info);
}

std::optional<FileStatus> file_status_at(int directory, std::string_view relative) {
  char name[PATH_MAX];
  if (relative.size() >= sizeof name || relative.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::memcpy(name, relative.data(), relative.size());
  name[relative.size()] = '\0';
  struct stat info;
  if (::fstatat(directory, name, &info, relative.empty() ? AT_EMPTY_PATH : 0) != 0) {
    return std::nullopt;
  }
  return from_stat(info);
}

}  // namespace larch::staticfiles
