#pragma once
// Plain TCP. Reads and writes are tried at once and waited for only when
// the system would block: most complete without a trip through the reactor.

#include <asio/ip/tcp.hpp>

#include "framework/http/transport.h"

namespace larch::http {

class PlainTransport final : public Transport {
 public:
  explicit PlainTransport(asio::ip::tcp::socket socket);

  asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) override;
  asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) override;
  asio::awaitable<bool> wait_readable(Clock::time_point deadline) override;
  void interrupt_wait() override;
  bool input_pending() override;
  asio::awaitable<void> close_quietly() override;
  asio::awaitable<void> linger_close(std::span<char> scratch) override;

 private:
  // The deadline's passing is reported as a time-out.
  asio::awaitable<asio::error_code> wait(asio::ip::tcp::socket::wait_type what,
                                         Clock::time_point deadline);

  asio::ip::tcp::socket socket_;
  SocketDeadline deadline_{socket_};
};

}  // namespace larch::http
