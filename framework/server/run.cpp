#include "framework/server/run.h"

#include <latch>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/logs/error_log.h"
#include "framework/logs/logger.h"
#include "framework/server/end_signal.h"
#include "framework/server/fastcgi_serving.h"
#include "framework/server/fatal_report.h"
#include "framework/server/graceful/graceful_mode.h"
#include "framework/server/graceful/signals.h"
#include "framework/server/listeners.h"
#include "framework/server/road_hooks.h"
#include "framework/server/start_hooks.h"
#include "framework/server/startup.h"

namespace larch::server {
namespace {

// The names under which graceful mode hands a run's listeners on.
struct ListenerNames {
  std::string_view http = "http";
  std::string_view https = "https";
};

// Starts the listener tasks that the settings ask for, waits for the end
// signal, then stops the server's listeners. `challenge_answers` are those
// of automatic certificates, when they are on; `handover`, in graceful mode,
// is where the listeners take their sockets.
void run_listeners(http::Server& server, const settings::ListenSettings& listen, EndSignal& end,
                   const std::shared_ptr<acme::ChallengeResponder>& challenge_answers,
                   Handover* handover, ListenerNames names = {}) {
  const std::string address = listen_address(listen);
  std::latch http_announced(listen.EnableHTTP ? 1 : 0);
  std::vector<std::jthread> listeners;
  if (listen.EnableHTTPS || listen.EnableMutualHTTPS) {
    listeners.emplace_back([&] {
      run_https_listener({server, names.https, handover}, listen, end, http_announced,
                         challenge_answers);
    });
  }
  if (listen.EnableHTTP) {
    listeners.emplace_back([&] {
      run_http_listener({server, names.http, handover}, listen, address, end, http_announced);
    });
  }
  end.wait();
  server.close();
}

// The listener that the sockets of a one-listener process go to: the first
// that this configuration runs.
std::string sole_listener(const Application& app) {
  const settings::ListenSettings& listen = app.settings().Listen;
  if (listen.EnableHTTP) return "http";
  if (listen.EnableHTTPS || listen.EnableMutualHTTPS) return "https";
  return app.admin_enabled() ? "admin" : "";
}

std::vector<std::string_view> expected_listeners(const Application& app) {
  const settings::ListenSettings& listen = app.settings().Listen;
  std::vector<std::string_view> names;
  if (listen.EnableHTTP) names.push_back("http");
  if (listen.EnableHTTPS || listen.EnableMutualHTTPS) names.push_back("https");
  if (app.admin_enabled()) names.push_back("admin");
  return names;
}

// Graceful mode hands the listeners below over; FastCGI serving runs in
// their place and is not handed over.
bool hands_listeners_over(const settings::ListenSettings& listen) {
  return listen.Graceful && !listen.EnableFcgi;
}

void serve(Application& app, const BlockedSignals& signals) {
  const settings::ListenSettings& listen = app.settings().Listen;
  Handover* handover =
      hands_listeners_over(listen)
          ? &app.make_handover(inherited_sockets_of_process(sole_listener(app)))
          : nullptr;
  run_start_hooks_once(app);
  EndSignal end;
  http::Server& server = app.configure_server(road_hooks(app));
  if (listen.EnableFcgi) {
    serve_fastcgi(server, listen, listen_address(listen));
    return;
  }
  std::optional<GracefulMode> graceful;
  if (handover) {
    handover->start(expected_listeners(app));
    graceful.emplace(*handover, end, signals.previous());
  }
  run_listeners(server, listen, end, app.challenge_answers(), handover);
}

}  // namespace

void run_with(RouteInit init_routes, AdminStart start_admin) {
  install_fatal_report();
  // Before any other thread starts, so that every one inherits the mask.
  BlockedSignals signals;
  Process process(init_routes);
  process.app().set_admin_start(start_admin);
  if (!hands_listeners_over(process.app().settings().Listen)) signals.restore();
  serve(process.app(), signals);
  // The process ends when the run returns: what the mail and web-hook
  // outputs still hold goes out now, within the logger's bound.
  logs::logger().close_outputs();
}

void run_beside(Application& app, const settings::Settings& settings, http::Handler handler,
                std::stop_token stop, std::string_view name) {
  run_start_hooks_once(app);
  const std::chrono::seconds timeout(settings.Listen.ServerTimeOut);
  http::Server server(std::move(handler), logs::http_error_log(),
                      {.read_timeout = timeout, .write_timeout = timeout, .threads = 1});
  EndSignal end;
  const std::stop_callback on_stop(stop, [&end] { end.put(); });
  run_listeners(server, settings.Listen, end, nullptr, app.handover(), {.http = name});
}

}  // namespace larch::server
