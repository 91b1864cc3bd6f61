#pragma once
// One connection, served by one coroutine on its worker's thread: requests
// are read, handed to the handler and answered one after another, in
// order, for as long as the connection persists. It knows its peer only
// through the transport (connection_io.h): plain TCP, TLS or another.

#include <asio/awaitable.hpp>
#include <string>

#include "framework/http/connection_io.h"
#include "framework/http/parse_error.h"
#include "framework/http/request_body.h"
#include "framework/http/response_stream.h"
#include "framework/http/transport.h"
#include "framework/http/worker.h"

namespace larch::http {

class Connection {
 public:
  // `remote_addr` is the peer's "ip:port", as requests carry it.
  Connection(Worker& worker, Transport& transport, std::string remote_addr);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Serves until the connection ends.
  asio::awaitable<void> run();

 private:
  enum class HeadOutcome { ready, closed, refused };

  asio::awaitable<HeadOutcome> read_head();
  asio::awaitable<bool> serve_request();
  asio::awaitable<void> refuse(ParseError error);
  asio::awaitable<void> close_after_answer();

  Worker& worker_;
  ConnectionIo io_;
  std::string remote_addr_;
  RequestBody body_{io_, response_};
  ResponseStream response_{io_, body_, worker_};
};

}  // namespace larch::http
