#pragma once
// Serving a socket that a listener accepted, as a connection (connection.h)
// of its own on the worker's thread: over plain TCP, or over TLS after a
// handshake under the read time-out.

#include <asio/ip/tcp.hpp>

#include "framework/http/tls_context.h"
#include "framework/http/worker.h"

namespace larch::http {

// Starts serving the socket, accepted from `peer`, on the worker's thread.
void start_connection(Worker& worker, asio::ip::tcp::socket socket,
                      const asio::ip::tcp::endpoint& peer);
// The same over TLS; a failed handshake is reported to the error log and
// ends only this connection.
void start_tls_connection(Worker& worker, asio::ip::tcp::socket socket,
                          const asio::ip::tcp::endpoint& peer, TlsContext context);

}  // namespace larch::http
