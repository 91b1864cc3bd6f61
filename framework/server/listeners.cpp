#include "framework/server/listeners.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/core/formatter.h"
#include "framework/logs/logger.h"

namespace larch::server {
namespace {

using namespace std::chrono_literals;

void end_after(EndSignal& end) {
  std::this_thread::sleep_for(100us);
  end.put();
}

}  // namespace

std::string listen_address(const settings::ListenSettings& listen) {
  if (listen.HTTPPort == 0) return listen.HTTPAddr;
  return core::sprintf("%s:%d", listen.HTTPAddr, listen.HTTPPort);
}

void run_http_listener(http::Server& server, const settings::ListenSettings& listen,
                       const std::string& address, EndSignal& end, std::latch& announced) {
  logs::info("http server Running on http://%s", address);
  announced.count_down();
  if (!listen.ListenTCP4) {
    std::string error = server.listen_and_serve(address, http::Network::tcp);
    if (!end.ended()) logs::critical("ListenAndServe: ", error);
  } else if (http::ListenResult result = server.listen(address, http::Network::tcp4);
             !result.listener) {
    logs::critical("Listen for HTTP[normal mode]: ", result.error);
  } else {
    std::string error = server.serve(std::move(*result.listener));
    if (!end.ended()) logs::critical("Serve: ", error);
  }
  end_after(end);
}

void run_https_listener(const settings::ListenSettings& listen, EndSignal& end,
                        std::latch& http_announced) {
  std::this_thread::sleep_for(1ms);
  http_announced.wait();
  std::string address;
  if (listen.HTTPSPort != 0) {
    address = core::sprintf("%s:%d", listen.HTTPSAddr, listen.HTTPSPort);
  } else if (listen.EnableHTTP) {
    logs::info("Start https server error, conflict with http. Please reset https port");
    return;
  }
  logs::info("https server Running on https://%s", address);
  if (!listen.AutoTLS && listen.EnableMutualHTTPS && !std::ifstream(listen.TrustCaFile)) {
    logs::info("MutualHTTPS should provide TrustCaFile");
    return;
  }
  if (!end.ended()) {
    logs::critical("ListenAndServeTLS: ", "https: TLS serving is not built in this version");
  }
  end_after(end);
}

}  // namespace larch::server
