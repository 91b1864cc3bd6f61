#pragma once
// The admin server: a second HTTP server in the same process, for
// monitoring, with the admin pages (admin_pages.h) as its one handler. It
// runs a server run of its own, over a copy of the settings, in a thread of
// its own; when its server cannot listen or stops, only it ends.

#include <string>
#include <thread>

#include "framework/server/application.h"
#include "framework/settings/settings.h"

namespace larch::admin {

// `AdminAddr` alone when `AdminPort` is 0; else `AdminAddr`, in square
// brackets when it holds a colon and has none yet, a colon and `AdminPort`.
std::string admin_address(const settings::ListenSettings& listen);

// The settings of the admin server's run: a copy of the process's in which
// both HTTPS settings are false and plain HTTP listens on `address` alone.
settings::Settings admin_settings(const settings::Settings& settings, const std::string& address);

// Writes "Admin server Running on %s" with the address, then serves until a
// stop is requested or its listener ends. The application must outlive the
// thread, which the application's own member does.
std::jthread start_admin_server(server::Application& app);

}  // namespace larch::admin
