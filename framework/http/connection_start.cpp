#include "framework/http/connection_start.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <optional>
#include <string>

#include "framework/http/connection.h"
#include "framework/http/plain_transport.h"
#include "framework/http/ring_transport.h"
#include "framework/http/tls_transport.h"

namespace larch::http {
namespace {

template <typename PlainTcp>
asio::awaitable<void> serve_plain(Worker& worker, int fd, std::string remote_addr) {
  PlainTcp transport(worker.loop(), fd);
  if (!transport.usable()) co_return;
  Connection connection(worker, transport, std::move(remote_addr));
  co_await connection.run();
}

asio::awaitable<void> serve_tls(Worker& worker, int fd, std::string remote_addr,
                                TlsContext context) {
  TlsTransport transport(worker.loop(), fd, std::move(context));
  // In the worker's list from the handshake on, so that a drain waits for it
  // too; the connection takes its own place before this one goes.
  std::optional<ConnectionList::Entry> handshaking(std::in_place, worker.connections(), transport);
  const Clock::time_point accepted = transport.now();
  const std::string failure =
      co_await transport.handshake(deadline_after(worker.rules().read_timeout, accepted));
  if (!failure.empty()) {
    worker.rules().error_log("http: TLS handshake error from " + remote_addr + ": " + failure);
    co_return;
  }
  // A protocol other than HTTP (a certificate authority's validation) ends
  // with the handshake. The peer may have sent more already: closing over
  // unread input would reset the connection, and the closing alert with it.
  if (const std::string_view protocol = transport.protocol();
      !protocol.empty() && protocol != "http/1.1" && protocol != "http/1.0") {
    std::array<char, 512> scratch;
    co_await transport.linger_close(scratch);
    co_return;
  }
  Connection connection(worker, transport, std::move(remote_addr));
  handshaking.reset();
  co_await connection.run();
}

}  // namespace

void start_connection(Worker& worker, int fd, std::string remote_addr) {
  if (worker.loop().has_ring()) {
    asio::co_spawn(worker.context(), serve_plain<RingTransport>(worker, fd, std::move(remote_addr)),
                   asio::detached);
  } else {
    asio::co_spawn(worker.context(),
                   serve_plain<PlainTransport>(worker, fd, std::move(remote_addr)), asio::detached);
  }
}

void start_tls_connection(Worker& worker, int fd, std::string remote_addr, TlsContext context) {
  asio::co_spawn(worker.context(),
                 serve_tls(worker, fd, std::move(remote_addr), std::move(context)), asio::detached);
}

}  // namespace larch::http
