#include "framework/server/application.h"

#include <chrono>

#include "framework/logs/error_log.h"

namespace larch::server {

void Application::router(std::string_view pattern,
                         std::unique_ptr<controller::ControllerBase> page) {
  routes_.add(pattern, std::move(page), settings_.RouterCaseSensitive,
              settings_.WebConfig.Session.SessionOn);
}

http::Server& Application::configure_server(router::RoadHooks hooks) {
  static_files_.emplace(settings_, error_pages_, logs::http_error_log());
  hooks.static_step = [&files = *static_files_](context::Context& context) {
    return files.step(context);
  };
  road_.emplace(settings_, routes_, std::move(hooks));
  const std::chrono::seconds timeout(settings_.Listen.ServerTimeOut);
  server_.emplace(road_->handler(), logs::http_error_log(),
                  http::ServerOptions{.read_timeout = timeout, .write_timeout = timeout});
  return *server_;
}

}  // namespace larch::server
