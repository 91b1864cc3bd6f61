#pragma once
// Serving a socket that a listener accepted, as a connection (connection.h)
// of its own on the worker's thread: over plain TCP, or over TLS after a
// handshake under the read time-out.

#include <string>

#include "framework/http/tls_context.h"
#include "framework/http/worker.h"

namespace larch::http {

// Starts serving `fd`, a non-blocking socket accepted from `remote_addr`,
// on the worker's thread; from that thread only.
void start_connection(Worker& worker, int fd, std::string remote_addr);
// The same over TLS; a failed handshake is reported to the error log and
// ends only this connection.
void start_tls_connection(Worker& worker, int fd, std::string remote_addr, TlsContext context);

}  // namespace larch::http
