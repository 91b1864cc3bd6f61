#include "framework/staticfiles/open_file.h"

#include <fcntl.h>

#include <cerrno>

namespace larch::staticfiles {

core::FileDescriptor open_for_reading(const std::string& path, std::error_code& error) {
  if (path.find('\0') != std::string::npos) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    error.assign(errno, std::generic_category());
    return {};
  }
  error.clear();
  return core::FileDescriptor(descriptor);
}

}  // namespace larch::staticfiles
