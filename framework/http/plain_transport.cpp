#include "framework/http/plain_transport.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "framework/http/limits.h"

namespace larch::http {

using asio::ip::tcp;

PlainTransport::PlainTransport(tcp::socket socket) : socket_(std::move(socket)) {
  asio::error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);
  socket_.non_blocking(true, ignored);
}

asio::awaitable<asio::error_code> PlainTransport::wait(tcp::socket::wait_type what,
                                                       Clock::time_point deadline) {
  if (passed(deadline)) co_return asio::error::timed_out;
  deadline_.arm(deadline);
  asio::error_code error;
  co_await socket_.async_wait(what, asio::redirect_error(asio::use_awaitable, error));
  deadline_.disarm();
  timed_out_if_aborted(error);
  co_return error;
}

asio::awaitable<bool> PlainTransport::wait_readable(Clock::time_point deadline) {
  const asio::error_code error = co_await wait(tcp::socket::wait_read, deadline);
  co_return !error;
}

void PlainTransport::interrupt_wait() {
  asio::error_code ignored;
  socket_.cancel(ignored);
}

asio::awaitable<IoResult> PlainTransport::read_some(std::span<char> into,
                                                    Clock::time_point deadline) {
  if (passed(deadline)) co_return IoResult{0, asio::error::timed_out};
  while (true) {
    IoResult result;
    result.bytes = socket_.read_some(asio::buffer(into.data(), into.size()), result.error);
    if (result.error != asio::error::would_block) co_return result;
    result.error = co_await wait(tcp::socket::wait_read, deadline);
    if (result.error) co_return result;
  }
}

asio::awaitable<bool> PlainTransport::write_all(const Gather& parts, Clock::time_point deadline) {
  if (passed(deadline)) co_return false;
  Gather rest = parts;
  std::size_t first = 0;
  while (true) {
    while (first < rest.size() && rest[first].size() == 0) ++first;
    if (first == rest.size()) co_return true;
    asio::error_code error;
    std::size_t written =
        socket_.write_some(std::span<const asio::const_buffer>(rest).subspan(first), error);
    if (error == asio::error::would_block) {
      error = co_await wait(tcp::socket::wait_write, deadline);
    }
    if (error) co_return false;
    for (; written > 0; ++first) {
      const std::size_t taken = std::min(written, rest[first].size());
      rest[first] += taken;
      written -= taken;
      if (rest[first].size() > 0) break;
    }
  }
}

bool PlainTransport::input_pending() {
  asio::error_code error;
  return socket_.available(error) != 0 || error;
}

asio::awaitable<void> PlainTransport::close_quietly() {
  asio::error_code ignored;
  socket_.close(ignored);
  co_return;
}

asio::awaitable<void> PlainTransport::linger_close(std::span<char> scratch) {
  asio::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  const Clock::time_point deadline = Clock::now() + limits::linger_time;
  while (true) {
    const IoResult result = co_await read_some(scratch, deadline);
    if (result.error || result.bytes == 0) break;
  }
  socket_.close(ignored);
}

}  // namespace larch::http
