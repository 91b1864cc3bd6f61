#include "framework/server/start_hooks.h"

#include <stdexcept>

#include "framework/errors/default_pages.h"
#include "framework/media/compression_settings.h"
#include "framework/media/mime_registration.h"
#include "framework/server/start_hook_guard.h"
#include "framework/sessions/setup.h"
#include "framework/settings/configuration.h"
#include "framework/templates/set/template_set.h"

namespace larch::server {
namespace {

HookResult register_mime_types(Application& app) {
  media::register_mime_types(app.media_types());
  return std::nullopt;
}

// The thirteen default pages, each for a code that has no page yet.
HookResult register_error_pages(Application& app) {
  errors::register_default_pages(app.error_pages());
  return std::nullopt;
}

// Server-side sessions, when `SessionOn` is on: the manager from the
// `Session` group or "sessionConfig", its store and the collector task.
HookResult start_sessions(Application& app) {
  const settings::Settings& settings = app.settings();
  if (!settings.WebConfig.Session.SessionOn) return std::nullopt;
  try {
    app.start_sessions(sessions::make_manager(
        settings, app.configuration().text(settings.RunMode, "sessionConfig")));
  } catch (const sessions::SetupError& error) {
    return error.what();
  }
  return std::nullopt;
}

// The template set from `ViewsPath`.
HookResult build_template_set(Application& app) {
  return templates::template_hook(app.views(), app.settings());
}

// The admin server, when `EnableAdmin` is on, in a task of its own.
HookResult start_admin(Application& app) {
  app.start_admin();
  return std::nullopt;
}

// Response compression, when `EnableGzip` is on.
HookResult set_up_compression(Application& app) {
  media::set_up_compression(app.compression(), app.settings(), app.configuration());
  return std::nullopt;
}

}  // namespace

std::vector<StartHook> start_hooks() {
  return {register_mime_types, register_error_pages, start_sessions,
          build_template_set,  start_admin,          set_up_compression};
}

void run_start_hooks_once(Application& app) {
  static StartHookGuard guard;  // one per process, as the server runs share it
  guard.run_once([&] {
    for (StartHook hook : start_hooks()) {
      if (HookResult error = hook(app)) throw std::runtime_error(*error);
    }
  });
}

}  // namespace larch::server
