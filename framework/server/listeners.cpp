#include "framework/server/listeners.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/core/formatter.h"
#include "framework/http/tls_context.h"
#include "framework/logs/logger.h"

namespace larch::server {
namespace {

using namespace std::chrono_literals;

void end_after(EndSignal& end) {
  std::this_thread::sleep_for(100us);
  end.put();
}

// Serves HTTPS until serving stops; returns why it stopped or could not start.
std::string serve_tls(http::Server& server, const settings::ListenSettings& listen,
                      const std::string& address) {
  if (listen.AutoTLS) {
    return "https: automatic certificates (AutoTLS) are not available in this build";
  }
  http::TlsConfig config;
  config.certificate_file = listen.HTTPSCertFile;
  config.key_file = listen.HTTPSKeyFile;
  if (listen.EnableMutualHTTPS) {
    const std::optional<http::ClientAuth> policy = http::client_auth_policy(listen.ClientAuth);
    if (!policy) {
      return core::sprintf("tls: unknown client authentication policy %d", listen.ClientAuth);
    }
    config.trusted_ca_file = listen.TrustCaFile;
    config.client_auth = *policy;
  }
  // An empty host listens on IPv6 and IPv4 together, whatever ListenTCP4 says.
  return server.listen_and_serve_tls(address, http::Network::tcp, config);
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

void run_https_listener(http::Server& server, const settings::ListenSettings& listen,
                        EndSignal& end, std::latch& http_announced) {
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
  const std::string error = serve_tls(server, listen, address);
  if (!end.ended()) logs::critical("ListenAndServeTLS: ", error);
  end_after(end);
}

}  // namespace larch::server
