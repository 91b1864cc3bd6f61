#include "framework/server/run.h"

#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/server/end_signal.h"
#include "framework/server/fatal_report.h"
#include "framework/server/listeners.h"
#include "framework/server/road_hooks.h"
#include "framework/server/start_hooks.h"
#include "framework/server/startup.h"

namespace larch::server {
namespace {

void serve(Application& app) {
  const settings::Settings& settings = app.settings();
  const settings::ListenSettings& listen = settings.Listen;
  run_start_hooks_once(app);
  const std::string address = listen_address(listen);
  EndSignal end;
  if (listen.EnableFcgi) throw std::runtime_error("EnableFcgi: FastCGI serving is not built");
  http::Server& server = app.configure_server(road_hooks(app));

  std::latch http_announced(listen.EnableHTTP ? 1 : 0);
  std::vector<std::jthread> listeners;
  if (listen.EnableHTTPS || listen.EnableMutualHTTPS) {
    listeners.emplace_back([&] { run_https_listener(server, listen, end, http_announced); });
  }
  if (listen.EnableHTTP) {
    listeners.emplace_back(
        [&] { run_http_listener(server, listen, address, end, http_announced); });
  }
  end.wait();
  server.close();
}

}  // namespace

void run_with(RouteInit init_routes) {
  install_fatal_report();
  Process process(init_routes);
  serve(process.app());
}

}  // namespace larch::server
