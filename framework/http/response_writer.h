#pragma once
// What a handler writes its answer through. Writes are buffered; the
// connection frames the answer when the handler returns (Content-Length when
// the whole body fits the response buffer and none was set, chunked
// otherwise), or earlier when the handler flushes.

#include <asio/awaitable.hpp>
#include <span>
#include <string_view>

#include "framework/http/header.h"

namespace larch::http {

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;

  // The answer's header fields; changes after the header was sent are ignored.
  virtual Header& header() = 0;
  // Sends the status line with the header. Only the first call counts; a
  // later one is reported to the server's error log.
  virtual void write_header(int status) = 0;
  // Appends body bytes; a body written before any status goes out with 200.
  virtual void write(std::string_view bytes) = 0;
  // Sends what is buffered so far (header first), for bodies too large to
  // hold in memory.
  virtual asio::awaitable<void> flush() = 0;
  // True once the header has gone to the peer.
  virtual bool header_sent() const = 0;
};

}  // namespace larch::http
