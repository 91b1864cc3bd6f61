#pragma once
// One FastCGI connection in the responder role, served by one coroutine on
// its worker's thread that reads the records. Each request runs as a
// coroutine of its own on the same thread and calls the server's handler,
// so the requests of one connection are served at once; their answers go
// out under their own ids, whole records at a time. FCGI_KEEP_CONN is
// honoured; GET_VALUES, ABORT_REQUEST, record types this side does not take
// and roles other than the responder are answered as FastCGI has it. A
// malformed record or an oversized PARAMS stream closes the connection,
// with a line in the server's error log. Time-outs are the web server's.
// The connection is in its worker's connection list: a draining server
// closes it once no request of it is in progress.

#include <asio/awaitable.hpp>
#include <string_view>

#include "framework/http/transport.h"
#include "framework/http/worker.h"

namespace larch::fastcgi {

// An http::ConnectionServer.
asio::awaitable<void> serve_connection(http::Worker& worker, http::Transport& transport,
                                       std::string_view remote_addr);

}  // namespace larch::fastcgi
