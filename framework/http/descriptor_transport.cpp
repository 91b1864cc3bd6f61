#include "framework/http/descriptor_transport.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>

#include "framework/http/limits.h"

namespace larch::http {
namespace {

bool is_socket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

ssize_t send_parts(int fd, iovec* parts, int count) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<std::size_t>(count);
  return ::sendmsg(fd, &message, MSG_NOSIGNAL);
}

// Writing into a pipe whose reader has gone raises SIGPIPE: it is held back
// for the write and taken if the write raised it, so only this stream ends.
ssize_t write_pipe_parts(int fd, const iovec* parts, int count) {
  sigset_t pipe_signal, saved;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
  const ssize_t written = ::writev(fd, parts, count);
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const timespec at_once{};
    sigtimedwait(&pipe_signal, nullptr, &at_once);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return written;
}

}  // namespace

DescriptorTransport::DescriptorTransport(asio::io_context& context, int in, int out)
    : in_(context, in) {
  if (out != in) {
    out_.emplace(context, out);
    out_deadline_.emplace(*out_);
  }
  out_is_socket_ = is_socket(out);
  in_.non_blocking(true);
  this->out().non_blocking(true);
}

asio::awaitable<asio::error_code> DescriptorTransport::wait(Descriptor& descriptor,
                                                            Deadline& deadline,
                                                            Descriptor::wait_type what,
                                                            Clock::time_point until) {
  if (passed(until)) co_return asio::error::timed_out;
  deadline.arm(until);
  asio::error_code error;
  co_await descriptor.async_wait(what, asio::redirect_error(asio::use_awaitable, error));
  deadline.disarm();
  timed_out_if_aborted(error);
  co_return error;
}

asio::awaitable<bool> DescriptorTransport::wait_readable(Clock::time_point deadline) {
  const asio::error_code error =
      co_await wait(in_, in_deadline_, Descriptor::wait_read, deadline);
  co_return !error;
}

void DescriptorTransport::interrupt_wait() {
  asio::error_code ignored;
  in_.cancel(ignored);
}

asio::awaitable<IoResult> DescriptorTransport::read_some(std::span<char> into,
                                                         Clock::time_point deadline) {
  if (passed(deadline)) co_return IoResult{0, asio::error::timed_out};
  while (true) {
    IoResult result;
    result.bytes = in_.read_some(asio::buffer(into.data(), into.size()), result.error);
    // The end of the input is a read of nothing, as on a socket.
    if (result.error == asio::error::eof) result.error = {};
    if (result.error != asio::error::would_block) co_return result;
    result.error = co_await wait(in_, in_deadline_, Descriptor::wait_read, deadline);
    if (result.error) co_return result;
  }
}

asio::awaitable<bool> DescriptorTransport::write_all(const Gather& parts,
                                                     Clock::time_point deadline) {
  if (passed(deadline)) co_return false;
  std::array<iovec, std::tuple_size_v<Gather>> pending{};
  int count = 0;
  for (const asio::const_buffer& part : parts) {
    if (part.size() == 0) continue;
    pending[count++] = {const_cast<void*>(part.data()), part.size()};
  }
  iovec* first = pending.data();
  while (count > 0) {
    const int fd = out().native_handle();
    const ssize_t written =
        out_is_socket_ ? send_parts(fd, first, count) : write_pipe_parts(fd, first, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) co_return false;
      const asio::error_code error =
          co_await wait(out(), out_deadline(), Descriptor::wait_write, deadline);
      if (error) co_return false;
      continue;
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= first->iov_len) {
      left -= first->iov_len;
      ++first;
      --count;
    }
    if (count > 0) {
      first->iov_base = static_cast<char*>(first->iov_base) + left;
      first->iov_len -= left;
    }
  }
  co_return true;
}

bool DescriptorTransport::input_pending() {
  asio::error_code error;
  Descriptor::bytes_readable readable;
  in_.io_control(readable, error);
  return readable.get() != 0 || error;
}

void DescriptorTransport::close_all() {
  asio::error_code ignored;
  in_.close(ignored);
  if (out_) out_->close(ignored);
}

asio::awaitable<void> DescriptorTransport::close_quietly() {
  close_all();
  co_return;
}

asio::awaitable<void> DescriptorTransport::linger_close(std::span<char> scratch) {
  // The peer learns that nothing more comes: the sending side of a socket
  // is shut down, a separate output is closed.
  if (out_) {
    asio::error_code ignored;
    out_->close(ignored);
  } else if (out_is_socket_) {
    ::shutdown(in_.native_handle(), SHUT_WR);
  }
  const Clock::time_point deadline = Clock::now() + limits::linger_time;
  while (true) {
    const IoResult result = co_await read_some(scratch, deadline);
    if (result.error || result.bytes == 0) break;
  }
  close_all();
}

}  // namespace larch::http
