#pragma once
// One accepted connection, served by one coroutine on its worker's thread:
// requests are read, handed to the handler and answered one after another,
// in order, for as long as the connection persists.

#include <asio/ip/tcp.hpp>

#include "framework/http/worker.h"

namespace larch::http {

// Starts serving the socket, accepted from `peer`, on the worker's thread.
void start_connection(Worker& worker, asio::ip::tcp::socket socket,
                      const asio::ip::tcp::endpoint& peer);

}  // namespace larch::http
