#pragma once
// How a connection moves bytes: plain TCP, TLS over it, or any other stream
// descriptor (a Unix-domain socket, standard input and output). The
// connection's reading, framing, limits, time-outs and keep-alive sit above
// this and are the same for all.

#include <array>
#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/error_code.hpp>
#include <span>

#include "framework/http/clock.h"

namespace larch::http {

// The deadline of a time-out that starts `from`; a time-out of 0 sets none.
inline Clock::time_point deadline_after(std::chrono::seconds timeout, Clock::time_point from) {
  return timeout.count() > 0 ? from + timeout : no_deadline;
}

struct IoResult {
  std::size_t bytes = 0;
  asio::error_code error;  // asio::error::timed_out once the deadline has passed
};

// Up to the head, the 100-continue line, a chunk line, data, a chunk end
// and the last chunk: one gathered write.
using Gather = std::array<asio::const_buffer, 5>;

class Transport {
 public:
  virtual ~Transport() = default;

  // The time that the deadlines given to this transport are read against.
  virtual Clock::time_point now() const { return Clock::now(); }

  // Some bytes (0 with no error: the peer has ended), waiting for them until the deadline.
  virtual asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) = 0;
  // Everything, by the deadline; false when that failed and nothing more can be written.
  virtual asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) = 0;
  // Waits, holding no buffer of the caller's, until bytes can be read; false
  // when the peer ended, or the deadline passed, first.
  virtual asio::awaitable<bool> wait_readable(Clock::time_point deadline) = 0;
  // Ends the wait_readable pending now as though its deadline had passed;
  // on the connection's own thread.
  virtual void interrupt_wait() = 0;
  // Whether the peer has sent bytes that nobody read yet.
  virtual bool input_pending() = 0;
  // Ends the connection when nothing more is to come from the peer.
  virtual asio::awaitable<void> close_quietly() = 0;
  // Ends the sending side and drops what the peer still sends, for a short
  // while, so that the system answers it with no reset that could destroy
  // the answer just sent; `scratch` takes the dropped bytes.
  virtual asio::awaitable<void> linger_close(std::span<char> scratch) = 0;
};

}  // namespace larch::http
