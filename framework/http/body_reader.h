#pragma once
// The request body as the handler sees it: Content-Length or chunked framing
// already removed. Reading may wait for the network.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <span>
#include <stdexcept>

namespace larch::http {

// Raised by a body reader that cannot go on: the peer went away, the framing
// was bad, or a limit was passed ("http: request body too large").
class BodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Reads up to buffer.size() bytes; 0 means the body has ended.
  virtual asio::awaitable<std::size_t> read(std::span<char> buffer) = 0;
};

}  // namespace larch::http
