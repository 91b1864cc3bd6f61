#include "framework/http/connection_start.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <optional>
#include <string>

#include "framework/http/connection.h"
#include "framework/http/peer_text.h"
#include "framework/http/plain_transport.h"
#include "framework/http/tls_transport.h"

namespace larch::http {
namespace {

using asio::ip::tcp;

asio::awaitable<void> serve_plain(Worker& worker, tcp::socket socket, tcp::endpoint peer) {
  PlainTransport transport(std::move(socket));
  Connection connection(worker, transport, peer_text(peer));
  co_await connection.run();
}

asio::awaitable<void> serve_tls(Worker& worker, tcp::socket socket, tcp::endpoint peer,
                                TlsContext context) {
  TlsTransport transport(std::move(socket), std::move(context));
  // In the worker's list from the handshake on, so that a drain waits for it
  // too; the connection takes its own place before this one goes.
  std::optional<ConnectionList::Entry> handshaking(std::in_place, worker.connections(), transport);
  const Clock::time_point accepted = transport.now();
  std::string remote_addr = peer_text(peer);
  const std::string failure =
      co_await transport.handshake(deadline_after(worker.rules().read_timeout, accepted));
  if (!failure.empty()) {
    worker.rules().error_log("http: TLS handshake error from " + remote_addr + ": " + failure);
    co_return;
  }
  // A protocol other than HTTP (a certificate authority's validation) ends with the handshake.
  if (const std::string_view protocol = transport.protocol();
      !protocol.empty() && protocol != "http/1.1" && protocol != "http/1.0") {
    co_await transport.close_quietly();
    co_return;
  }
  Connection connection(worker, transport, std::move(remote_addr));
  handshaking.reset();
  co_await connection.run();
}

}  // namespace

void start_connection(Worker& worker, tcp::socket socket, const tcp::endpoint& peer) {
  asio::co_spawn(worker.context(), serve_plain(worker, std::move(socket), peer), asio::detached);
}

void start_tls_connection(Worker& worker, tcp::socket socket, const tcp::endpoint& peer,
                          TlsContext context) {
  asio::co_spawn(worker.context(), serve_tls(worker, std::move(socket), peer, std::move(context)),
                 asio::detached);
}

}  // namespace larch::http
