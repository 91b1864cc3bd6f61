#include "framework/http/descriptor_transport.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "framework/http/limits.h"
#include "framework/http/plain_transport.h"

namespace larch::http {
namespace {

bool is_socket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Writing into a pipe whose reader has gone raises SIGPIPE: it is held back
// for the write and taken if the write raised it, so only this stream ends.
ssize_t write_pipe_parts(int fd, iovec* parts, int count) {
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

void make_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

DescriptorTransport::DescriptorTransport(EventLoop& loop, int in, int out) : loop_(loop) {
  out_is_socket_ = is_socket(out);
  make_non_blocking(in);
  if (out != in) make_non_blocking(out);
  in_ = loop_.watch(in);
  if (in_ == nullptr) {
    const int error = errno;
    if (out != in) ::close(out);
    throw std::system_error(error, std::system_category());
  }
  if (out != in) {
    out_ = loop_.watch(out);
    if (out_ == nullptr) {
      const int error = errno;
      close_all();
      throw std::system_error(error, std::system_category());
    }
  }
}

DescriptorTransport::~DescriptorTransport() { close_all(); }

void DescriptorTransport::close_all() {
  if (in_ != nullptr) loop_.unwatch(std::exchange(in_, nullptr));
  if (out_ != nullptr) loop_.unwatch(std::exchange(out_, nullptr));
}

asio::awaitable<bool> DescriptorTransport::wait_readable(Clock::time_point deadline) {
  if (in_ == nullptr) co_return false;
  if (in_->readable) co_return true;
  co_return co_await loop_.wait_readable(*in_, deadline) == WaitResult::ready;
}

void DescriptorTransport::interrupt_wait() {
  if (in_ != nullptr) loop_.cancel(in_->reader);
}

asio::awaitable<IoResult> DescriptorTransport::read_some(std::span<char> into,
                                                         Clock::time_point deadline) {
  if (in_ == nullptr) co_return IoResult{0, asio::error::bad_descriptor};
  if (passed(deadline)) co_return IoResult{0, asio::error::timed_out};
  co_return co_await read_ready(loop_, *in_, into, deadline);
}

asio::awaitable<bool> DescriptorTransport::write_all(const Gather& parts,
                                                     Clock::time_point deadline) {
  return write_ready(loop_, output(), parts, deadline,
                     out_is_socket_ ? send_parts : write_pipe_parts);
}

bool DescriptorTransport::input_pending() { return in_ != nullptr && in_->readable; }

asio::awaitable<void> DescriptorTransport::close_quietly() {
  close_all();
  co_return;
}

asio::awaitable<void> DescriptorTransport::linger_close(std::span<char> scratch) {
  if (in_ == nullptr) co_return;
  // The peer learns that nothing more comes: the sending side of a socket
  // is shut down, a separate output is closed.
  if (out_ != nullptr) {
    loop_.unwatch(std::exchange(out_, nullptr));
  } else if (out_is_socket_) {
    ::shutdown(in_->fd, SHUT_WR);
  }
  co_await drop_input(loop_, *in_, scratch, Clock::now() + limits::linger_time);
  close_all();
}

}  // namespace larch::http
