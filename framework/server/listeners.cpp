#include "framework/server/listeners.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/core/formatter.h"
#include "framework/http/tls_context.h"
#include "framework/logs/logger.h"
#include "framework/server/automatic_certificates.h"

namespace larch::server {
namespace {

using namespace std::chrono_literals;

void end_after(EndSignal& end) {
  std::this_thread::sleep_for(100us);
  end.put();
}

// Serves HTTPS with automatic certificates until serving stops.
std::string serve_automatic_tls(http::Server& server, const settings::ListenSettings& listen,
                                const std::string& address,
                                std::shared_ptr<acme::ChallengeResponder> challenge_answers) {
  std::shared_ptr<acme::CertificateManager> certificates;
  try {
    certificates = std::make_shared<acme::CertificateManager>(certificate_options(listen),
                                                              std::move(challenge_answers));
  } catch (const std::invalid_argument& failure) {
    return failure.what();
  }
  return server.listen_and_serve_tls(address, http::Network::tcp,
                                     http::make_tls_context(std::move(certificates)));
}

// Serves HTTPS until serving stops; returns why it stopped or could not start.
std::string serve_tls(http::Server& server, const settings::ListenSettings& listen,
                      const std::string& address) {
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
                        EndSignal& end, std::latch& http_announced,
                        std::shared_ptr<acme::ChallengeResponder> challenge_answers) {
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
  // An empty host listens on IPv6 and IPv4 together, whatever ListenTCP4 says.
  const std::string error =
      listen.AutoTLS
          ? serve_automatic_tls(server, listen, address, std::move(challenge_answers))
          : serve_tls(server, listen, address);
  if (!end.ended()) logs::critical("ListenAndServeTLS: ", error);
  end_after(end);
}

}  // namespace larch::server
