#include "framework/settings/config_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <vector>

#include "framework/core/error_reason.h"
#include "framework/core/process_arguments.h"
#include "framework/logs/logger.h"
#include "framework/settings/config_parser.h"

namespace larch::settings {
namespace {

bool present(const std::filesystem::path& candidate) {
  struct stat status {};
  return ::stat(candidate.c_str(), &status) == 0 || errno != ENOENT;
}

}  // namespace

std::string start_path_of_process() {
  std::vector<std::string> arguments = core::process_arguments();
  return arguments.empty() ? std::string() : std::move(arguments.front());
}

Directories find_directories(std::string_view start_path) {
  std::error_code error;
  std::filesystem::path working = std::filesystem::current_path(error);
  if (error) throw ConfigError("getwd: " + core::system_reason(error.value()));
  std::filesystem::path start = working / std::filesystem::path(start_path).parent_path();
  start = start.lexically_normal();
  if (!start.has_filename() && start != start.root_path()) start = start.parent_path();
  return {std::move(working), std::move(start)};
}

std::string config_file_name() {
  const char* run_mode = std::getenv(run_mode_variable);
  if (run_mode == nullptr || *run_mode == '\0') return "app.conf";
  return std::string(run_mode) + ".app.conf";
}

std::optional<std::filesystem::path> locate(const Directories& directories,
                                            std::string_view file_name) {
  for (const std::filesystem::path* directory : {&directories.working, &directories.start}) {
    std::filesystem::path candidate = *directory / "conf" / file_name;
    if (present(candidate)) return candidate;
  }
  return std::nullopt;
}

ApplyTargets process_targets() {
  return {
      [](const StringMap& outputs, bool file_line_num) -> std::optional<OutputRebuildFailure> {
        auto failure = logs::logger().rebuild_outputs(outputs, file_line_num);
        if (!failure) return std::nullopt;
        return OutputRebuildFailure{std::move(failure->name), std::move(failure->config),
                                    std::move(failure->message)};
      },
      std::cerr};
}

void load(Settings& settings, const Directories& directories, Configuration& in_force,
          const ApplyTargets& targets) {
  const auto file = locate(directories, config_file_name());
  if (!file) {
    in_force.replace({});
    return;
  }
  in_force.replace(parse_file(*file));
  apply(settings, in_force, targets);
}

void early_read(const DebugLine& debug_line) {
  try {
    parse_file("conf/app.conf");
  } catch (const ConfigError& error) {
    debug_line(
        std::string("init global config instance failed. If you do not use this, just ignore "
                    "it.  ") +
        error.what());
  }
}

void early_read() {
  early_read([](std::string_view message) { logs::debug(message); });
}

}  // namespace larch::settings
