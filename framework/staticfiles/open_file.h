#pragma once
// Opening the files and directories that the static step serves.

#include <string>
#include <system_error>

#include "framework/core/file_descriptor.h"

namespace larch::staticfiles {

// Opens the file or directory for reading. Opening never waits: a pipe
// without a writer opens at once (and is then refused by the callers, which
// serve regular files and directories only).
core::FileDescriptor open_for_reading(const std::string& path, std::error_code& error);

}  // namespace larch::staticfiles
