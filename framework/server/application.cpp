#include "framework/server/application.h"

#include <chrono>

#include "framework/logs/error_log.h"
#include "framework/server/automatic_certificates.h"

namespace larch::server {

Application::Application(settings::Settings& settings,
                         const settings::Configuration& configuration)
    : settings_(settings), configuration_(configuration) {
  if (settings_.Listen.EnableAdmin) stats_.emplace();
  if (automatic_certificates_on(settings_.Listen)) {
    challenge_answers_ = std::make_shared<acme::ChallengeResponder>();
  }
}

void Application::router(std::string_view pattern,
                         std::unique_ptr<controller::ControllerBase> page) {
  routes_.add(pattern, std::move(page), settings_.RouterCaseSensitive,
              settings_.WebConfig.Session.SessionOn);
}

void Application::start_sessions(std::unique_ptr<sessions::Manager> manager) {
  sessions_ = std::move(manager);
  collector_.emplace(sessions_->store(),
                     sessions::Collector::interval_for(sessions_->config().gc_lifetime),
                     sessions_->clock());
}

http::Server& Application::configure_server(router::RoadHooks hooks) {
  static_files_.emplace(settings_, error_pages_, media_types_, compression_,
                        logs::http_error_log());
  hooks.find_static = [&files = *static_files_](context::Context& context) {
    return files.find(context);
  };
  hooks.serve_static = [&files = *static_files_](context::Context& context) {
    return files.answer(context);
  };
  road_.emplace(settings_, routes_, std::move(hooks));
  const std::chrono::seconds timeout(settings_.Listen.ServerTimeOut);
  server_.emplace(road_->handler(), logs::http_error_log(),
                  http::ServerOptions{.read_timeout = timeout, .write_timeout = timeout});
  serving_server_.store(&*server_, std::memory_order_release);
  return *server_;
}

bool Application::serving() const {
  http::Server* server = serving_server_.load(std::memory_order_acquire);
  return server != nullptr && server->accepting();
}

void Application::start_admin() {
  if (settings_.Listen.EnableAdmin && admin_start_) admin_ = admin_start_(*this);
}

}  // namespace larch::server
