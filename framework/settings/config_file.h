#pragma once
// Finding and loading the configuration file at start-up.
//
// The file is "conf/app.conf", or "conf/<run mode>.app.conf" when
// LARCH_RUNMODE is set, looked for under the working directory and then under
// the start directory. A candidate is present unless reading its status
// fails with "no such file or directory": a directory or an unreadable file
// is present and then fails.
//
// Start-up calls, in this order and on one thread:
//   1. early_read(): parses "conf/app.conf" for nothing but its debug line;
//   2. load(settings, find_directories(start_path_of_process()), in_force,
//      process_targets()): applies the file found over the defaults and
//      installs the configuration in force.
// Every failure of load() is a ConfigError, to end start-up with exit status 2.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/settings/config_apply.h"
#include "framework/settings/configuration.h"
#include "framework/settings/settings.h"

namespace larch::settings {

struct Directories {
  std::filesystem::path working;  // as the operating system reports it
  std::filesystem::path start;    // the directory part of the start path, absolute and cleaned
};

// The first element of the process's argument list; empty when it has none.
std::string start_path_of_process();

// Throws ConfigError when the working directory cannot be determined. Links
// are not resolved and no search path is consulted: a bare name, or no start
// path at all, gives the working directory.
Directories find_directories(std::string_view start_path);

// "app.conf", or the run-mode environment variable's value + ".app.conf".
std::string config_file_name();

// The first present candidate, or none.
std::optional<std::filesystem::path> locate(const Directories& directories,
                                            std::string_view file_name);

// Writes one debug-level record to the console log.
using DebugLine = std::function<void(std::string_view message)>;

// The process's own targets: the process logger's output rebuild and
// standard error.
ApplyTargets process_targets();

// Locates, parses and applies the file; without one, leaves every default
// and installs the empty configuration in `in_force`. Throws ConfigError.
void load(Settings& settings, const Directories& directories, Configuration& in_force,
          const ApplyTargets& targets);

// Parses "conf/app.conf" under the working directory into a configuration
// that nothing reads; on failure writes the debug line
// "init global config instance failed. If you do not use this, just ignore
// it.  <error>" (to the process logger by default). Never throws.
void early_read(const DebugLine& debug_line);
void early_read();

}  // namespace larch::settings
