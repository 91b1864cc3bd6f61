#include "framework/admin/admin_server.h"

#include "framework/admin/admin_pages.h"
#include "framework/core/formatter.h"
#include "framework/logs/logger.h"
#include "framework/server/run.h"

namespace larch::admin {

std::string admin_address(const settings::ListenSettings& listen) {
  if (listen.AdminPort == 0) return listen.AdminAddr;
  const std::string_view host = listen.AdminAddr;
  const bool bracket = host.find(':') != std::string_view::npos && !host.starts_with('[');
  return core::sprintf(bracket ? "[%s]:%d" : "%s:%d", host, listen.AdminPort);
}

settings::Settings admin_settings(const settings::Settings& settings, const std::string& address) {
  settings::Settings copy = settings;
  copy.Listen.EnableHTTPS = false;
  copy.Listen.EnableMutualHTTPS = false;
  // Plain HTTP, also for a process that serves HTTPS alone.
  copy.Listen.EnableHTTP = true;
  copy.Listen.HTTPAddr = address;
  copy.Listen.HTTPPort = 0;
  return copy;
}

std::jthread start_admin_server(server::Application& app) {
  return std::jthread([&app](std::stop_token stop) {
    const std::string address = admin_address(app.settings().Listen);
    logs::info("Admin server Running on %s", address);
    const settings::Settings settings = admin_settings(app.settings(), address);
    const AdminPages pages(app);
    server::run_beside(app, settings, pages.handler(), std::move(stop), "admin");
  });
}

}  // namespace larch::admin
