#pragma once
// The framework's initialisation, in the start-up order: the logger, the
// early configuration read, the settings with their defaults and the
// configuration file applied, the application object over them, the template
// functions, and last the program's routes. The members of Process are made
// in that order; the constructor's body does the rest.

#include "framework/logs/logger.h"
#include "framework/server/application.h"
#include "framework/settings/configuration.h"
#include "framework/settings/settings.h"

namespace larch::server {

// After the early read, the defaults with the configuration file applied,
// which is installed in `in_force`; raises when the file or the settings
// cannot be used. The panic guard is put into `RecoverFunc` once the
// application, which owns the error pages, exists.
settings::Settings configured_settings(settings::Configuration& in_force);

// The framework's state for the life of the process.
class Process {
 public:
  explicit Process(void (*init_routes)(Application& app));
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  Application& app() { return app_; }

 private:
  [[maybe_unused]] logs::Logger& logger_ = logs::logger();  // before anything logs
  settings::Configuration configuration_;  // the file's, once the settings are built
  settings::Settings settings_ = configured_settings(configuration_);  // the process-wide record
  Application app_{settings_, configuration_};
};

// Raises when forgery protection is on without a key to sign its tokens.
void check_forgery_key(const settings::Settings& settings);

}  // namespace larch::server
