#pragma once
// A byte stream over descriptors of any kind the system can wait on: a
// connected Unix-domain socket, a pipe, standard input and output. One
// descriptor may carry both directions, or one reads and another writes.
// The transport owns its descriptors and closes them. A peer that has gone
// away fails the write, never the process: sockets are written without the
// broken-pipe signal, pipes with that signal held back.

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <optional>

#include "framework/http/transport.h"

namespace larch::http {

class DescriptorTransport final : public Transport {
 public:
  // Reads from `in` and writes to `out`; one descriptor both ways when they
  // are the same. Raises std::system_error when one cannot be waited on.
  DescriptorTransport(asio::io_context& context, int in, int out);

  asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) override;
  asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) override;
  asio::awaitable<bool> wait_readable(Clock::time_point deadline) override;
  void interrupt_wait() override;
  bool input_pending() override;
  asio::awaitable<void> close_quietly() override;
  asio::awaitable<void> linger_close(std::span<char> scratch) override;

 private:
  using Descriptor = asio::posix::stream_descriptor;
  using Deadline = IoDeadline<Descriptor>;

  Descriptor& out() { return out_ ? *out_ : in_; }
  Deadline& out_deadline() { return out_ ? *out_deadline_ : in_deadline_; }
  // The deadline's passing is reported as a time-out.
  asio::awaitable<asio::error_code> wait(Descriptor& descriptor, Deadline& deadline,
                                         Descriptor::wait_type what, Clock::time_point until);
  void close_all();

  Descriptor in_;
  Deadline in_deadline_{in_};
  std::optional<Descriptor> out_;  // none: `in_` both ways
  std::optional<Deadline> out_deadline_;
  bool out_is_socket_ = false;
};

}  // namespace larch::http
