#include "framework/server/run.h"

#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/logs/error_log.h"
#include "framework/logs/logger.h"
#include "framework/server/end_signal.h"
#include "framework/server/fatal_report.h"
#include "framework/server/listeners.h"
#include "framework/server/road_hooks.h"
#include "framework/server/start_hooks.h"
#include "framework/server/startup.h"

namespace larch::server {
namespace {

// Starts the listener tasks that the settings ask for, waits for the end
// signal, then stops the server's listeners. `challenge_answers` are those
// of automatic certificates, when they are on.
void run_listeners(http::Server& server, const settings::ListenSettings& listen, EndSignal& end,
                   const std::shared_ptr<acme::ChallengeResponder>& challenge_answers) {
  const std::string address = listen_address(listen);
  std::latch http_announced(listen.EnableHTTP ? 1 : 0);
  std::vector<std::jthread> listeners;
  if (listen.EnableHTTPS || listen.EnableMutualHTTPS) {
    listeners.emplace_back([&] {
      run_https_listener(server, listen, end, http_announced, challenge_answers);
    });
  }
  if (listen.EnableHTTP) {
    listeners.emplace_back(
        [&] { run_http_listener(server, listen, address, end, http_announced); });
  }
  end.wait();
  server.close();
}

void serve(Application& app) {
  const settings::ListenSettings& listen = app.settings().Listen;
  run_start_hooks_once(app);
  EndSignal end;
  if (listen.EnableFcgi) throw std::runtime_error("EnableFcgi: FastCGI serving is not built");
  run_listeners(app.configure_server(road_hooks(app)), listen, end, app.challenge_answers());
}

}  // namespace

void run_with(RouteInit init_routes, AdminStart start_admin) {
  install_fatal_report();
  Process process(init_routes);
  process.app().set_admin_start(start_admin);
  serve(process.app());
  // The process ends when the run returns: what the mail and web-hook
  // outputs still hold goes out now, within the logger's bound.
  logs::logger().close_outputs();
}

void run_beside(Application& app, const settings::Settings& settings, http::Handler handler,
                std::stop_token stop) {
  run_start_hooks_once(app);
  const std::chrono::seconds timeout(settings.Listen.ServerTimeOut);
  http::Server server(std::move(handler), logs::http_error_log(),
                      {.read_timeout = timeout, .write_timeout = timeout, .threads = 1});
  EndSignal end;
  const std::stop_callback on_stop(stop, [&end] { end.put(); });
  run_listeners(server, settings.Listen, end, nullptr);
}

}  // namespace larch::server
