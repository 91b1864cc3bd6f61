#pragma once
// The application object: one per process, made once the settings are
// complete. It holds the route table, the request road and the HTTP server
// object, and refers to the process-wide settings record itself, not a copy.

#include <memory>
#include <optional>
#include <string_view>

#include "framework/controller/controller_base.h"
#include "framework/errors/error_pages.h"
#include "framework/http/server.h"
#include "framework/router/road.h"
#include "framework/router/route_table.h"
#include "framework/settings/settings.h"
#include "framework/staticfiles/static_files.h"

namespace larch::server {

class Application {
 public:
  explicit Application(settings::Settings& settings) : settings_(settings) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  settings::Settings& settings() const { return settings_; }
  const router::RouteTable& routes() const { return routes_; }
  errors::ErrorPages& error_pages() { return error_pages_; }
  const errors::ErrorPages& error_pages() const { return error_pages_; }

  // Route registration: enters the page controller, as the prototype of each
  // request's controller, under the pattern for every accepted method.
  void router(std::string_view pattern, std::unique_ptr<controller::ControllerBase> page);

  // Builds the static files over the settings as they now stand, the request
  // road over the route table with the given steps and the static step, and
  // the HTTP server whose one handler it is.
  http::Server& configure_server(router::RoadHooks hooks);
  http::Server* server() { return server_ ? &*server_ : nullptr; }
  // The server's handler, once configured.
  const router::RequestRoad* road() const { return road_ ? &*road_ : nullptr; }

 private:
  settings::Settings& settings_;
  router::RouteTable routes_;
  errors::ErrorPages error_pages_;
  std::optional<staticfiles::StaticFiles> static_files_;
  std::optional<router::RequestRoad> road_;
  std::optional<http::Server> server_;  // after the road: its handler refers to it
};

}  // namespace larch::server
