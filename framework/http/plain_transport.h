#pragma once
// Plain TCP over the worker's event loop. Reads and writes are tried at
// once and waited for only when the socket is known not to be ready: after
// a call that would block, or a read that came back short.

#include <sys/types.h>
#include <sys/uio.h>

#include "framework/http/event_loop.h"
#include "framework/http/transport.h"

namespace larch::http {

// Nagle's delay only matters from a connection's second write on: sets
// TCP_NODELAY then, once.
class NoDelayLater {
 public:
  // True before the connection's first write.
  bool before_write(int fd);

 private:
  bool written_ = false;
  bool set_ = false;
};

class PlainTransport final : public Transport {
 public:
  // Takes over `fd`, a connected non-blocking socket.
  PlainTransport(EventLoop& loop, int fd);
  PlainTransport(const PlainTransport&) = delete;
  PlainTransport& operator=(const PlainTransport&) = delete;
  ~PlainTransport() override;

  // False when the loop refused the socket (it is closed then).
  bool usable() const { return watch_ != nullptr; }

  asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) override;
  asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) override;
  asio::awaitable<bool> wait_readable(Clock::time_point deadline) override;
  void interrupt_wait() override;
  bool input_pending() override;
  asio::awaitable<void> close_quietly() override;
  asio::awaitable<void> linger_close(std::span<char> scratch) override;

 private:
  void close();

  EventLoop& loop_;
  Watch* watch_;
  NoDelayLater no_delay_;
};

// A plain read of the descriptor (a socket or a pipe), also for a
// transport that frames its own bytes over it (TLS).
asio::awaitable<IoResult> read_ready(EventLoop& loop, Watch& watch, std::span<char> into,
                                     Clock::time_point deadline);
// Writes `count` pieces to `fd` as far as it takes them now: -1 and errno
// on failure, as writev() does.
using WriteParts = ssize_t (*)(int fd, iovec* parts, int count);
// Sends on a socket without the broken-pipe signal.
ssize_t send_parts(int fd, iovec* parts, int count);
// Every part, through `write`, waiting on the loop while the descriptor
// takes nothing; false when the deadline passed or a write failed first,
// or when `watch` is null (closed).
asio::awaitable<bool> write_ready(EventLoop& loop, Watch* watch, const Gather& parts,
                                  Clock::time_point deadline, WriteParts write = send_parts);
// What a wait that did not end ready reports: a time-out, or an abort.
asio::error_code wait_failure(WaitResult result);
// Reads and drops what the peer still sends, until it ends or the deadline.
asio::awaitable<void> drop_input(EventLoop& loop, Watch& watch, std::span<char> scratch,
                                 Clock::time_point deadline);

}  // namespace larch::http
