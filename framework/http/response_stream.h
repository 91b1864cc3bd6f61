#pragma once
// The answer as the handler writes it to the connection: buffered in the
// workspace, framed (framing.h) and sent when the handler flushes or
// returns. What the handler left of the request body is read first, up to
// a bound, so that the connection can go on.

#include <array>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <string_view>

#include "framework/http/connection_io.h"
#include "framework/http/framing.h"
#include "framework/http/request.h"
#include "framework/http/request_body.h"
#include "framework/http/response_writer.h"
#include "framework/http/worker.h"

namespace larch::http {

class ResponseStream final : public ResponseWriter {
 public:
  // `body` is the body of the request answered.
  ResponseStream(ConnectionIo& io, RequestBody& body, Worker& worker)
      : io_(io), body_(body), worker_(worker) {}

  // The answer to a new request.
  void start(const Request& request, bool keep_alive);
  Header& header() override { return io_.workspace->response_header; }
  void write_header(int status) override;
  void write(std::string_view bytes) override;
  asio::awaitable<void> flush() override { return send(false); }
  bool header_sent() const override { return header_sent_; }
  // Completes the answer once the handler has returned; true when the
  // connection may serve another request.
  asio::awaitable<bool> finish();

 private:
  asio::awaitable<void> send(bool complete);

  ConnectionIo& io_;
  RequestBody& body_;
  Worker& worker_;
  int status_ = 0;
  bool head_request_ = false;
  bool http11_ = true;
  bool keep_alive_ = true;
  bool header_sent_ = false;
  FramingPlan plan_;
  std::int64_t sent_ = 0;
  std::array<char, 20> chunk_line_{};
};

}  // namespace larch::http
