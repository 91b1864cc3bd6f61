#pragma once
// The framework's initialisation, in the start-up order: the logger, the
// early configuration read, the settings with their defaults and the
// configuration file applied, the application object over them, the template
// functions, and last the program's routes.

#include "framework/server/application.h"
#include "framework/settings/settings.h"

namespace larch::server {

// The framework's state for the life of the process.
class Process {
 public:
  explicit Process(void (*init_routes)(Application& app));
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  Application& app() { return app_; }

 private:
  settings::Settings settings_;  // the process-wide record
  Application app_;
};

// The defaults with the configuration file applied; raises when the file or
// the settings cannot be used. The panic guard is put into `RecoverFunc` once
// the application, which owns the error pages, exists.
settings::Settings configured_settings();

// Raises when forgery protection is on without a key to sign its tokens.
void check_forgery_key(const settings::Settings& settings);

}  // namespace larch::server
