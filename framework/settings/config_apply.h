#pragma once
// Applying a parsed configuration file to the settings: the typed fields in
// declaration order (the run mode changing as soon as RunMode is read), the
// final run mode, the special keys "StaticDir", "StaticExtensionsToGzip",
// "StaticCacheFileSize", "StaticCacheFileNum" and "LogOutputs", section
// decoding, and the rebuild of the log outputs.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/settings/configuration.h"
#include "framework/settings/settings.h"

namespace larch::settings {

// The run-mode environment variable.
inline constexpr const char* run_mode_variable = "LARCH_RUNMODE";

// The keys that set the list and map fields, each in a form of its own.
inline constexpr std::string_view static_dir_key = "StaticDir";
inline constexpr std::string_view gzip_extensions_key = "StaticExtensionsToGzip";
inline constexpr std::string_view log_outputs_key = "LogOutputs";

// The key of the configuration file that sets a field: its own name for a
// bool, int, int64 or string field, one of the keys above for StaticDir,
// StaticExtensionsToGzip and Outputs; empty for a field that no key sets
// (Domains, RecoverFunc, the groups).
std::string_view file_key(const FieldDescriptor& field);

struct OutputRebuildFailure {
  std::string name;     // the log output's name
  std::string config;   // its output configuration
  std::string message;  // why it failed
};

// Rebuilds the log outputs from the settings' output map and position flag.
using OutputRebuild =
    std::function<std::optional<OutputRebuildFailure>(const StringMap& outputs, bool file_line_num)>;

// Where applying reports before it stops start-up.
struct ApplyTargets {
  OutputRebuild rebuild_outputs;
  std::ostream& standard_error;
};

// Throws ConfigError when section decoding or the output rebuild fails, after
// writing its line to `targets.standard_error`.
void apply(Settings& settings, const Configuration& config, const ApplyTargets& targets);

// The section-decoding step alone: the failure messages, sorted; empty when
// every section fitted.
std::vector<std::string> decode_sections(Settings& settings, const Configuration& config);

}  // namespace larch::settings
