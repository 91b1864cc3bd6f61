#include "framework/server/graceful/notes.h"

#include <unistd.h>

#include <string>

namespace larch::server {

void graceful_note(std::string_view text) {
  std::string line = "graceful[" + std::to_string(::getpid()) + "]: ";
  line.append(text).push_back('\n');
  // Best effort, like every line on standard error.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace larch::server
