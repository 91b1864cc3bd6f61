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

// Listens and serves HTTPS with the context until serving stops; returns
// why it stopped or could not start. An empty host listens on IPv6 and
// IPv4 together, whatever ListenTCP4 says.
std::string serve_tls_with(const ListenerSockets& sockets, const std::string& address,
                           http::TlsContext tls) {
  http::ListenResult result =
      sockets.listen(address.empty() ? std::string(":https") : address, http::Network::tcp);
  if (!result.listener) return result.error;
  return sockets.server.serve(std::move(*result.listener), std::move(tls));
}

// Serves HTTPS with automatic certificates until serving stops.
std::string serve_automatic_tls(const ListenerSockets& sockets,
                                const settings::ListenSettings& listen, const std::string& address,
                                std::shared_ptr<acme::ChallengeResponder> challenge_answers) {
  std::shared_ptr<acme::CertificateManager> certificates;
  try {
    certificates = std::make_shared<acme::CertificateManager>(certificate_options(listen),
                                                              std::move(challenge_answers));
  } catch (const std::invalid_argument& failure) {
    return failure.what();
  }
  return serve_tls_with(sockets, address, http::make_tls_context(std::move(certificates)));
}

// Serves HTTPS until serving stops; returns why it stopped or could not start.
std::string serve_tls(const ListenerSockets& sockets, const settings::ListenSettings& listen,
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
  http::TlsContextResult tls = http::make_tls_context(config);
  if (!tls.context) return tls.error;
  return serve_tls_with(sockets, address, std::move(*tls.context));
}

}  // namespace

std::string listen_address(const settings::ListenSettings& listen) {
  if (listen.HTTPPort == 0) return listen.HTTPAddr;
  return core::sprintf("%s:%d", listen.HTTPAddr, listen.HTTPPort);
}

http::ListenResult ListenerSockets::listen(std::string_view address, http::Network network) const {
  return handover != nullptr ? handover->listen(server, name, address, network)
                             : server.listen(address, network);
}

void ListenerSockets::release() const {
  if (handover != nullptr) handover->release(name);
}

void run_http_listener(const ListenerSockets& sockets, const settings::ListenSettings& listen,
                       const std::string& address, EndSignal& end, std::latch& announced) {
  logs::info("http server Running on http://%s", address);
  announced.count_down();
  if (!listen.ListenTCP4) {
    http::ListenResult result =
        sockets.listen(address.empty() ? std::string(":http") : address, http::Network::tcp);
    std::string error =
        result.listener ? sockets.server.serve(std::move(*result.listener)) : result.error;
    if (!end.ended()) logs::critical("ListenAndServe: ", error);
  } else if (http::ListenResult result = sockets.listen(address, http::Network::tcp4);
             !result.listener) {
    logs::critical("Listen for HTTP[normal mode]: ", result.error);
  } else {
    std::string error = sockets.server.serve(std::move(*result.listener));
    if (!end.ended()) logs::critical("Serve: ", error);
  }
  sockets.release();
  end_after(end);
}

void run_https_listener(const ListenerSockets& sockets, const settings::ListenSettings& listen,
                        EndSignal& end, std::latch& http_announced,
                        std::shared_ptr<acme::ChallengeResponder> challenge_answers) {
  std::this_thread::sleep_for(1ms);
  http_announced.wait();
  std::string address;
  if (listen.HTTPSPort != 0) {
    address = core::sprintf("%s:%d", listen.HTTPSAddr, listen.HTTPSPort);
  } else if (listen.EnableHTTP) {
    logs::info("Start https server error, conflict with http. Please reset https port");
    sockets.release();
    return;
  }
  logs::info("https server Running on https://%s", address);
  if (!listen.AutoTLS && listen.EnableMutualHTTPS && !std::ifstream(listen.TrustCaFile)) {
    logs::info("MutualHTTPS should provide TrustCaFile");
    sockets.release();
    return;
  }
  const std::string error =
      listen.AutoTLS ? serve_automatic_tls(sockets, listen, address, std::move(challenge_answers))
                     : serve_tls(sockets, listen, address);
  if (!end.ended()) logs::critical("ListenAndServeTLS: ", error);
  sockets.release();
  end_after(end);
}

}  // namespace larch::server
