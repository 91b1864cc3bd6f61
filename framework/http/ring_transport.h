#pragma once
// Plain TCP through the worker's io_uring: the kernel receives into the
// ring's buffers on its own, reads copy out of them, and a write is one
// send submitted with the loop's turn. A connection's first write is sent
// at once, by a system call: one that asks once and is closed (Connection:
// close) would otherwise wait a turn of the loop for its answer to leave,
// and the system calls the ring saves are those of the requests that
// follow.

#include "framework/http/event_loop.h"
#include "framework/http/plain_transport.h"
#include "framework/http/transport.h"

namespace larch::http {

class RingTransport final : public Transport {
 public:
  // Takes over `fd`, a connected non-blocking socket; the loop must have a ring.
  RingTransport(EventLoop& loop, int fd);
  RingTransport(const RingTransport&) = delete;
  RingTransport& operator=(const RingTransport&) = delete;
  ~RingTransport() override;

  bool usable() const { return socket_ != nullptr; }

  asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) override;
  asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) override;
  asio::awaitable<bool> wait_readable(Clock::time_point deadline) override;
  void interrupt_wait() override;
  bool input_pending() override;
  asio::awaitable<void> close_quietly() override;
  asio::awaitable<void> linger_close(std::span<char> scratch) override;

 private:
  void close();
  asio::awaitable<IoResult> read(std::span<char> into, Clock::time_point deadline);

  EventLoop& loop_;
  RingSocket* socket_;
  NoDelayLater no_delay_;
};

}  // namespace larch::http
