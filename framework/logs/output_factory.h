#pragma once
// Makes a log output by name from its output configuration.

#include <memory>
#include <string_view>

#include "framework/logs/output.h"

namespace larch::logs {

// Names: "console", "file", "multifile", "conn", "smtp", "slack", "jianliao".
// Throws ConfigError: "logs: unknown adaptername \"x\" (forgotten Register?)"
// for any other name, else the output's own configuration errors.
std::unique_ptr<Output> make_output(std::string_view name, std::string_view config);

}  // namespace larch::logs
