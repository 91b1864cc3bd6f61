#pragma once
// The process's own figures for the metrics page, read from /proc. A figure
// that cannot be read is absent.

#include <optional>

namespace larch::admin {

struct ProcessFigures {
  std::optional<double> resident_memory_bytes;
  std::optional<double> open_fds;
  std::optional<double> start_time_seconds;  // since the Unix epoch
};

ProcessFigures read_process_figures();

}  // namespace larch::admin
