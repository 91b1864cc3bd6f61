#include "framework/http/ring_transport.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "framework/http/limits.h"
#include "framework/http/send_pieces.h"

namespace larch::http {

RingTransport::RingTransport(EventLoop& loop, int fd)
    : loop_(loop), socket_(loop.ring_socket(fd)) {}

RingTransport::~RingTransport() { close(); }

void RingTransport::close() {
  if (socket_ != nullptr) loop_.ring_close(std::exchange(socket_, nullptr));
}

void RingTransport::interrupt_wait() {
  if (socket_ != nullptr) loop_.cancel(socket_->reader);
}

asio::awaitable<IoResult> RingTransport::read(std::span<char> into, Clock::time_point deadline) {
  RingSocket& socket = *socket_;
  while (true) {
    const std::size_t got = loop_.take_received(socket, into);
    if (got > 0 || into.empty()) co_return IoResult{got, {}};
    if (socket.read_ended) {
      if (socket.read_error == 0) co_return IoResult{0, {}};
      co_return IoResult{0,
                         asio::error_code(socket.read_error, asio::error::get_system_category())};
    }
    const WaitResult waited = co_await loop_.wait_received(socket, deadline);
    if (waited != WaitResult::ready) co_return IoResult{0, wait_failure(waited)};
  }
}

asio::awaitable<IoResult> RingTransport::read_some(std::span<char> into,
                                                   Clock::time_point deadline) {
  if (socket_ == nullptr) co_return IoResult{0, asio::error::bad_descriptor};
  if (passed(deadline)) co_return IoResult{0, asio::error::timed_out};
  co_return co_await read(into, deadline);
}

asio::awaitable<bool> RingTransport::write_all(const Gather& parts, Clock::time_point deadline) {
  if (socket_ == nullptr || passed(deadline)) co_return false;
  RingSocket& socket = *socket_;
  SendPieces pieces(parts);
  if (no_delay_.before_write(socket.fd)) {
    const msghdr message = pieces.message();
    const ssize_t sent = ::sendmsg(socket.fd, &message, MSG_NOSIGNAL);
    if (sent > 0) {
      pieces.advance(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      co_return false;
    }
  }
  while (!pieces.done()) {
    const msghdr message = pieces.message();
    loop_.ring_send(socket, message);
    if (co_await loop_.wait_sent(socket, deadline) != WaitResult::ready) {
      // The kernel reads `message` and the bytes until the send ends.
      loop_.cancel_send(socket);
      while (socket.sending) co_await loop_.wait_sent(socket, no_deadline);
      co_return false;
    }
    if (socket.sent <= 0) co_return false;
    pieces.advance(static_cast<std::size_t>(socket.sent));
  }
  co_return true;
}

asio::awaitable<bool> RingTransport::wait_readable(Clock::time_point deadline) {
  if (socket_ == nullptr) co_return false;
  if (input_pending() || socket_->read_ended) co_return true;
  co_return co_await loop_.wait_received(*socket_, deadline) == WaitResult::ready;
}

bool RingTransport::input_pending() {
  return socket_ != nullptr && (socket_->first != RingSocket::no_buffer || socket_->ready);
}

asio::awaitable<void> RingTransport::close_quietly() {
  close();
  co_return;
}

asio::awaitable<void> RingTransport::linger_close(std::span<char> scratch) {
  if (socket_ == nullptr) co_return;
  ::shutdown(socket_->fd, SHUT_WR);
  const Clock::time_point deadline = Clock::now() + limits::linger_time;
  while (true) {
    const IoResult result = co_await read(scratch, deadline);
    if (result.error || result.bytes == 0) break;
  }
  close();
}

}  // namespace larch::http
