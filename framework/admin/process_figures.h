#pragma once
// A process's figures, read from its /proc folder: the process's own for the
// metrics page, another one's for the load programs that watch the server.
// A figure that cannot be read is absent.

#include <optional>
#include <string>

namespace larch::admin {

struct ProcessFigures {
  std::optional<double> resident_memory_bytes;
  std::optional<double> open_fds;
  std::optional<double> start_time_seconds;  // since the Unix epoch
};

ProcessFigures read_process_figures(const std::string& proc = "/proc/self");

}  // namespace larch::admin
