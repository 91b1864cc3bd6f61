#pragma once
// The request body as the handler reads it from the connection: the bytes
// after the head, with Content-Length or chunked framing removed. The first
// read of a request that expects "100 Continue" sends it, unless the head
// of the answer has gone out already.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "framework/http/body_reader.h"
#include "framework/http/chunked_decoder.h"
#include "framework/http/connection_io.h"
#include "framework/http/request_parser.h"
#include "framework/http/response_writer.h"

namespace larch::http {

class RequestBody final : public BodyReader {
 public:
  // `answer` is the answer to the same request.
  RequestBody(ConnectionIo& io, const ResponseWriter& answer) : io_(io), answer_(answer) {}

  // The body of a new request, which starts at `body_begin` in the
  // workspace's read buffer.
  void start(const RequestParser& parser, std::size_t body_begin);
  asio::awaitable<std::size_t> read(std::span<char> buffer) override;
  // Reads and drops what the handler left unread, up to `limit` bytes; true
  // when the body has ended, so the connection can serve another request.
  asio::awaitable<bool> drain(std::size_t limit);
  bool ended() const { return done_ && error_.empty(); }

 private:
  enum class Kind { none, length, chunked };
  // The next piece of body, copied to `out` unless it is null; nothing on failure.
  asio::awaitable<std::optional<std::size_t>> next(char* out, std::size_t max);
  asio::awaitable<bool> refill();
  void note_failure(const asio::error_code& error);

  ConnectionIo& io_;
  const ResponseWriter& answer_;
  Kind kind_ = Kind::none;
  std::uint64_t remaining_ = 0;
  ChunkedDecoder decoder_;
  std::size_t body_begin_ = 0;  // first byte after the head in the read buffer
  bool done_ = true;
  bool expect_continue_ = false;
  bool continue_sent_ = false;
  std::string_view error_;
};

}  // namespace larch::http
