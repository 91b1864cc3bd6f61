#include "framework/http/tls_transport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "framework/http/limits.h"
#include "framework/http/plain_transport.h"

namespace larch::http {
namespace {

// A larger write buffer is not kept between answers.
constexpr std::size_t max_kept_outgoing_bytes = 64 * 1024;

// The socket as OpenSSL's BIO: reads and writes that never raise SIGPIPE
// and that keep the loop's readiness flags.
int bio_write(BIO* bio, const char* data, int size) {
  Watch& watch = *static_cast<Watch*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t sent = ::send(watch.fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    if (errno != EINTR) watch.writable = false;
    BIO_set_retry_write(bio);
  }
  return static_cast<int>(sent);
}

int bio_read(BIO* bio, char* data, int size) {
  Watch& watch = *static_cast<Watch*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t got = ::recv(watch.fd, data, static_cast<std::size_t>(size), 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    if (errno != EINTR) watch.readable = false;
    BIO_set_retry_read(bio);
  }
  return static_cast<int>(got);
}

long bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bio_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* socket_bio_method() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "loop socket");
    BIO_meth_set_write(made, bio_write);
    BIO_meth_set_read(made, bio_read);
    BIO_meth_set_ctrl(made, bio_ctrl);
    BIO_meth_set_create(made, bio_create);
    return made;
  }();
  return method;
}

bool wants_socket(int code) { return code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE; }

std::string failure_reason(int code) {
  const unsigned long queued = ERR_peek_last_error();
  ERR_clear_error();
  if (queued != 0) {
    if (const char* text = ERR_reason_error_string(queued)) return text;
  }
  if (code == SSL_ERROR_ZERO_RETURN || code == SSL_ERROR_SYSCALL) return "EOF";
  return "tls failure " + std::to_string(code);
}

}  // namespace

TlsTransport::TlsTransport(EventLoop& loop, int fd, TlsContext context)
    : loop_(loop),
      context_(std::move(context)),
      watch_(loop.watch(fd)),
      ssl_(SSL_new(context_.native().native_handle())) {
  if (watch_ == nullptr || !ssl_) return;
  attach_handshake_notes(ssl_.get(), &notes_);
  BIO* bio = BIO_new(socket_bio_method());
  BIO_set_data(bio, watch_);
  SSL_set_bio(ssl_.get(), bio, bio);
  SSL_set_accept_state(ssl_.get());
}

TlsTransport::~TlsTransport() { close(); }

void TlsTransport::close() {
  ssl_.reset();
  if (watch_ != nullptr) loop_.unwatch(std::exchange(watch_, nullptr));
}

asio::awaitable<WaitResult> TlsTransport::wait_for(int code, Clock::time_point deadline) {
  if (code == SSL_ERROR_WANT_READ) {
    if (watch_->readable) co_return WaitResult::ready;
    co_return co_await loop_.wait_readable(*watch_, deadline);
  }
  if (code == SSL_ERROR_WANT_WRITE) {
    if (watch_->writable) co_return WaitResult::ready;
    co_return co_await loop_.wait_writable(*watch_, deadline);
  }
  co_return WaitResult::cancelled;
}

asio::awaitable<std::string> TlsTransport::handshake(Clock::time_point deadline) {
  if (watch_ == nullptr || !ssl_) co_return "no socket";
  while (true) {
    ERR_clear_error();
    const int done = SSL_do_handshake(ssl_.get());
    if (done == 1) co_return std::string();
    const int code = SSL_get_error(ssl_.get(), done);
    // The chooser paused the handshake; asking OpenSSL again resumes it.
    if (code == SSL_ERROR_WANT_X509_LOOKUP && context_.chooser() != nullptr) {
      if (!co_await wait_for_certificate(deadline)) co_return "i/o timeout";
      continue;
    }
    if (!notes_.refusal.empty()) co_return notes_.refusal;
    if (!wants_socket(code)) co_return failure_reason(code);
    const WaitResult waited = co_await wait_for(code, deadline);
    if (waited == WaitResult::timed_out) co_return "i/o timeout";
    if (waited != WaitResult::ready) co_return "operation aborted";
  }
}

asio::awaitable<bool> TlsTransport::wait_for_certificate(Clock::time_point deadline) {
  const char* name = SSL_get_servername(ssl_.get(), TLSEXT_NAMETYPE_host_name);
  const auto wake = std::make_shared<Waiter>();
  // The resumption comes from another thread, and may come after this
  // connection has gone.
  const auto waiting = context_.chooser()->when_ready(name != nullptr ? name : "",
                                                      [loop = &loop_, weak = std::weak_ptr(wake)] {
                                                        loop->post([loop, weak] {
                                                          if (const auto waiter = weak.lock())
                                                            loop->cancel(*waiter);
                                                        });
                                                      });
  co_return co_await loop_.sleep_until(*wake, deadline) == WaitResult::cancelled;
}

std::string_view TlsTransport::protocol() {
  const unsigned char* name = nullptr;
  unsigned int size = 0;
  if (ssl_) SSL_get0_alpn_selected(ssl_.get(), &name, &size);
  return {reinterpret_cast<const char*>(name), size};
}

asio::awaitable<bool> TlsTransport::wait_readable(Clock::time_point deadline) {
  if (holds_first_byte_) co_return true;
  const IoResult result = co_await read_some({&first_byte_, 1}, deadline);
  holds_first_byte_ = !result.error && result.bytes == 1;
  co_return holds_first_byte_;
}

void TlsTransport::interrupt_wait() {
  if (watch_ != nullptr) loop_.cancel(watch_->reader);
}

asio::awaitable<IoResult> TlsTransport::read_some(std::span<char> into,
                                                  Clock::time_point deadline) {
  if (holds_first_byte_ && !into.empty()) {
    holds_first_byte_ = false;
    into[0] = first_byte_;
    co_return IoResult{1, {}};
  }
  if (watch_ == nullptr || !ssl_) co_return IoResult{0, asio::error::bad_descriptor};
  if (passed(deadline)) co_return IoResult{0, asio::error::timed_out};
  while (true) {
    ERR_clear_error();
    std::size_t got = 0;
    if (SSL_read_ex(ssl_.get(), into.data(), into.size(), &got) == 1) co_return IoResult{got, {}};
    const int code = SSL_get_error(ssl_.get(), 0);
    if (code == SSL_ERROR_ZERO_RETURN) co_return IoResult{0, {}};
    const WaitResult waited = co_await wait_for(code, deadline);
    if (waited == WaitResult::timed_out) co_return IoResult{0, asio::error::timed_out};
    if (waited != WaitResult::ready) {
      ERR_clear_error();
      co_return IoResult{0, asio::error::eof};
    }
  }
}

asio::awaitable<bool> TlsTransport::write_all(const Gather& parts, Clock::time_point deadline) {
  if (watch_ == nullptr || !ssl_ || passed(deadline)) co_return false;
  outgoing_.clear();
  for (const asio::const_buffer& part : parts) {
    outgoing_.append(static_cast<const char*>(part.data()), part.size());
  }
  bool written = true;
  std::size_t offset = 0;
  while (offset < outgoing_.size()) {
    ERR_clear_error();
    std::size_t sent = 0;
    if (SSL_write_ex(ssl_.get(), outgoing_.data() + offset, outgoing_.size() - offset, &sent) ==
        1) {
      offset += sent;
      continue;
    }
    const int code = SSL_get_error(ssl_.get(), 0);
    if (co_await wait_for(code, deadline) != WaitResult::ready) {
      ERR_clear_error();
      written = false;
      break;
    }
  }
  if (outgoing_.capacity() > max_kept_outgoing_bytes) std::string().swap(outgoing_);
  co_return written;
}

bool TlsTransport::input_pending() {
  return holds_first_byte_ || (ssl_ && SSL_has_pending(ssl_.get())) ||
         (watch_ != nullptr && watch_->readable);
}

asio::awaitable<void> TlsTransport::shutdown(Clock::time_point deadline) {
  if (watch_ == nullptr || !ssl_) co_return;
  // Only the closing alert is sent; the peer's is not waited for.
  SSL_set_shutdown(ssl_.get(), SSL_get_shutdown(ssl_.get()) | SSL_RECEIVED_SHUTDOWN);
  while (true) {
    ERR_clear_error();
    const int done = SSL_shutdown(ssl_.get());
    if (done >= 0) break;
    if (co_await wait_for(SSL_get_error(ssl_.get(), done), deadline) != WaitResult::ready) break;
  }
  ERR_clear_error();
}

asio::awaitable<void> TlsTransport::close_quietly() {
  co_await shutdown(Clock::now() + limits::linger_time);
  close();
}

asio::awaitable<void> TlsTransport::linger_close(std::span<char> scratch) {
  if (watch_ == nullptr) co_return;
  const Clock::time_point deadline = Clock::now() + limits::linger_time;
  co_await shutdown(deadline);
  ::shutdown(watch_->fd, SHUT_WR);
  // What still comes is dropped undecrypted.
  co_await drop_input(loop_, *watch_, scratch, deadline);
  close();
}

}  // namespace larch::http
