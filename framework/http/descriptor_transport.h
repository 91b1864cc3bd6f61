#pragma once
// A byte stream over descriptors of any kind the event loop can wait on: a
// connected Unix-domain socket, a pipe, standard input and output. One
// descriptor may carry both directions, or one reads and another writes.
// The transport owns its descriptors and closes them. A peer that has gone
// away fails the write, never the process: sockets are written without the
// broken-pipe signal, pipes with that signal held back.

#include "framework/http/event_loop.h"
#include "framework/http/transport.h"

namespace larch::http {

class DescriptorTransport final : public Transport {
 public:
  // Reads from `in` and writes to `out`; one descriptor both ways when they
  // are the same. Raises std::system_error when one cannot be waited on
  // (a regular file); the descriptors are closed then.
  DescriptorTransport(EventLoop& loop, int in, int out);
  DescriptorTransport(const DescriptorTransport&) = delete;
  DescriptorTransport& operator=(const DescriptorTransport&) = delete;
  ~DescriptorTransport() override;

  asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) override;
  asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) override;
  asio::awaitable<bool> wait_readable(Clock::time_point deadline) override;
  void interrupt_wait() override;
  bool input_pending() override;
  asio::awaitable<void> close_quietly() override;
  asio::awaitable<void> linger_close(std::span<char> scratch) override;

 private:
  Watch* output() const { return out_ != nullptr ? out_ : in_; }
  void close_all();

  EventLoop& loop_;
  Watch* in_ = nullptr;
  Watch* out_ = nullptr;  // none: `in_` both ways
  bool out_is_socket_ = false;
};

}  // namespace larch::http
