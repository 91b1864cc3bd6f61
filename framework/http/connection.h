#pragma once
// One accepted connection, served by one coroutine on its worker's thread:
// requests are read, handed to the handler and answered one after another,
// in order, for as long as the connection persists. Plain TCP and TLS are
// served by the same connection over their own transports.

#include <asio/ip/tcp.hpp>

#include "framework/http/tls_context.h"
#include "framework/http/worker.h"

namespace larch::http {

// Starts serving the socket, accepted from `peer`, on the worker's thread.
void start_connection(Worker& worker, asio::ip::tcp::socket socket,
                      const asio::ip::tcp::endpoint& peer);
// The same over TLS, after a handshake under the read time-out; a failed
// handshake is reported to the error log and ends only this connection.
void start_tls_connection(Worker& worker, asio::ip::tcp::socket socket,
                          const asio::ip::tcp::endpoint& peer, TlsContext context);

}  // namespace larch::http
