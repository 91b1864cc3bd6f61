#include "framework/http/plain_transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "framework/http/limits.h"
#include "framework/http/send_pieces.h"

namespace larch::http {

asio::error_code wait_failure(WaitResult result) {
  return result == WaitResult::timed_out ? asio::error::timed_out : asio::error::operation_aborted;
}

asio::awaitable<IoResult> read_ready(EventLoop& loop, Watch& watch, std::span<char> into,
                                     Clock::time_point deadline) {
  while (true) {
    if (!watch.readable) {
      const WaitResult waited = co_await loop.wait_readable(watch, deadline);
      if (waited != WaitResult::ready) co_return IoResult{0, wait_failure(waited)};
    }
    const ssize_t got = ::read(watch.fd, into.data(), into.size());
    if (got >= 0) {
      // Less than asked for: the socket holds nothing more now.
      if (static_cast<std::size_t>(got) < into.size() && !watch.read_ended) {
        watch.readable = false;
      }
      co_return IoResult{static_cast<std::size_t>(got), {}};
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      watch.readable = false;
    } else if (errno != EINTR) {
      co_return IoResult{0, asio::error_code(errno, asio::error::get_system_category())};
    }
  }
}

asio::awaitable<void> drop_input(EventLoop& loop, Watch& watch, std::span<char> scratch,
                                 Clock::time_point deadline) {
  while (true) {
    const IoResult result = co_await read_ready(loop, watch, scratch, deadline);
    if (result.error || result.bytes == 0) co_return;
  }
}

ssize_t send_parts(int fd, iovec* parts, int count) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<std::size_t>(count);
  return ::sendmsg(fd, &message, MSG_NOSIGNAL);
}

asio::awaitable<bool> write_ready(EventLoop& loop, Watch* watch, const Gather& parts,
                                  Clock::time_point deadline, WriteParts write) {
  if (watch == nullptr || passed(deadline)) co_return false;
  SendPieces pieces(parts);
  while (!pieces.done()) {
    if (!watch->writable) {
      const WaitResult waited = co_await loop.wait_writable(*watch, deadline);
      if (waited != WaitResult::ready) co_return false;
    }
    const ssize_t sent = write(watch->fd, pieces.left(), pieces.left_count());
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        watch->writable = false;
        continue;
      }
      if (errno == EINTR) continue;
      co_return false;
    }
    // A partial write: the send buffer is full.
    if (!pieces.advance(static_cast<std::size_t>(sent))) watch->writable = false;
  }
  co_return true;
}

bool NoDelayLater::before_write(int fd) {
  if (!std::exchange(written_, true)) return true;
  if (!std::exchange(set_, true)) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return false;
}

PlainTransport::PlainTransport(EventLoop& loop, int fd) : loop_(loop), watch_(loop.watch(fd)) {}

PlainTransport::~PlainTransport() { close(); }

void PlainTransport::close() {
  if (watch_ != nullptr) loop_.unwatch(std::exchange(watch_, nullptr));
}

void PlainTransport::interrupt_wait() {
  if (watch_ != nullptr) loop_.cancel(watch_->reader);
}

asio::awaitable<IoResult> PlainTransport::read_some(std::span<char> into,
                                                    Clock::time_point deadline) {
  if (watch_ == nullptr) co_return IoResult{0, asio::error::bad_descriptor};
  if (passed(deadline)) co_return IoResult{0, asio::error::timed_out};
  co_return co_await read_ready(loop_, *watch_, into, deadline);
}

asio::awaitable<bool> PlainTransport::write_all(const Gather& parts, Clock::time_point deadline) {
  if (watch_ != nullptr) no_delay_.before_write(watch_->fd);
  return write_ready(loop_, watch_, parts, deadline);
}

asio::awaitable<bool> PlainTransport::wait_readable(Clock::time_point deadline) {
  if (watch_ == nullptr) co_return false;
  if (watch_->readable) co_return true;
  co_return co_await loop_.wait_readable(*watch_, deadline) == WaitResult::ready;
}

bool PlainTransport::input_pending() {
  // After a short read nothing was left; only a later edge says otherwise.
  return watch_ != nullptr && watch_->readable;
}

asio::awaitable<void> PlainTransport::close_quietly() {
  close();
  co_return;
}

asio::awaitable<void> PlainTransport::linger_close(std::span<char> scratch) {
  if (watch_ == nullptr) co_return;
  ::shutdown(watch_->fd, SHUT_WR);
  co_await drop_input(loop_, *watch_, scratch, Clock::now() + limits::linger_time);
  close();
}

}  // namespace larch::http
