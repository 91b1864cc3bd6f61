#include "framework/http/tls_transport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl/error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cstring>
#include <memory>

#include "framework/http/limits.h"

namespace larch::http {
namespace {

using asio::ip::tcp;

// A larger write buffer is not kept between answers.
constexpr std::size_t max_kept_outgoing_bytes = 64 * 1024;

std::string failure_reason(const asio::error_code& error) {
  if (error == asio::error::timed_out) return "i/o timeout";
  if (error == asio::error::eof || error == asio::ssl::error::stream_truncated) return "EOF";
  if (error.category() == asio::error::get_ssl_category()) {
    if (const char* text = ERR_reason_error_string(static_cast<unsigned long>(error.value()))) {
      return text;
    }
  }
  return error.message();
}

}  // namespace

TlsTransport::TlsTransport(tcp::socket socket, TlsContext context)
    : context_(std::move(context)), stream_(std::move(socket), context_.native()) {
  asio::error_code ignored;
  stream_.next_layer().set_option(tcp::no_delay(true), ignored);
  attach_handshake_notes(stream_.native_handle(), &notes_);
}

asio::awaitable<std::string> TlsTransport::handshake(Clock::time_point deadline) {
  asio::error_code error;
  while (true) {
    if (passed(deadline)) {
      error = asio::error::timed_out;
      break;
    }
    deadline_.arm(deadline);
    co_await stream_.async_handshake(asio::ssl::stream_base::server,
                                     asio::redirect_error(asio::use_awaitable, error));
    deadline_.disarm();
    timed_out_if_aborted(error);
    // The chooser paused the handshake; asking OpenSSL again resumes it.
    const bool paused = error && context_.chooser() != nullptr &&
                        SSL_want_x509_lookup(stream_.native_handle());
    if (!paused) break;
    if (!co_await wait_for_certificate(deadline)) {
      error = asio::error::timed_out;
      break;
    }
  }
  if (!error) co_return std::string();
  if (!notes_.refusal.empty()) co_return notes_.refusal;
  co_return failure_reason(error);
}

asio::awaitable<bool> TlsTransport::wait_for_certificate(Clock::time_point deadline) {
  const char* name = SSL_get_servername(stream_.native_handle(), TLSEXT_NAMETYPE_host_name);
  auto executor = socket().get_executor();
  const auto wake = std::make_shared<asio::steady_timer>(executor, deadline);
  // The resumption may come after this connection has gone.
  const auto waiting = context_.chooser()->when_ready(
      name != nullptr ? name : "", [executor, weak = std::weak_ptr(wake)] {
        asio::post(executor, [weak] {
          if (const auto timer = weak.lock()) timer->cancel();
        });
      });
  asio::error_code error;
  co_await wake->async_wait(asio::redirect_error(asio::use_awaitable, error));
  co_return error == asio::error::operation_aborted;
}

std::string_view TlsTransport::protocol() {
  const unsigned char* name = nullptr;
  unsigned int size = 0;
  SSL_get0_alpn_selected(stream_.native_handle(), &name, &size);
  return {reinterpret_cast<const char*>(name), size};
}

asio::awaitable<bool> TlsTransport::wait_readable(Clock::time_point deadline) {
  if (holds_first_byte_) co_return true;
  if (passed(deadline)) co_return false;
  deadline_.arm(deadline);
  asio::error_code error;
  const std::size_t got = co_await stream_.async_read_some(
      asio::buffer(&first_byte_, 1), asio::redirect_error(asio::use_awaitable, error));
  deadline_.disarm();
  holds_first_byte_ = !error && got == 1;
  co_return holds_first_byte_;
}

void TlsTransport::interrupt_wait() {
  asio::error_code ignored;
  socket().cancel(ignored);
}

asio::awaitable<IoResult> TlsTransport::read_some(std::span<char> into,
                                                  Clock::time_point deadline) {
  if (holds_first_byte_ && !into.empty()) {
    holds_first_byte_ = false;
    into[0] = first_byte_;
    co_return IoResult{1, {}};
  }
  if (passed(deadline)) co_return IoResult{0, asio::error::timed_out};
  IoResult result;
  deadline_.arm(deadline);
  result.bytes =
      co_await stream_.async_read_some(asio::buffer(into.data(), into.size()),
                                       asio::redirect_error(asio::use_awaitable, result.error));
  deadline_.disarm();
  timed_out_if_aborted(result.error);
  co_return result;
}

asio::awaitable<bool> TlsTransport::write_all(const Gather& parts, Clock::time_point deadline) {
  if (passed(deadline)) co_return false;
  outgoing_.clear();
  for (const asio::const_buffer& part : parts) {
    outgoing_.append(static_cast<const char*>(part.data()), part.size());
  }
  asio::error_code error;
  if (!outgoing_.empty()) {
    deadline_.arm(deadline);
    co_await asio::async_write(stream_, asio::buffer(outgoing_),
                               asio::redirect_error(asio::use_awaitable, error));
    deadline_.disarm();
  }
  if (outgoing_.capacity() > max_kept_outgoing_bytes) std::string().swap(outgoing_);
  co_return !error;
}

bool TlsTransport::input_pending() {
  SSL* native = stream_.native_handle();
  asio::error_code error;
  return holds_first_byte_ || SSL_pending(native) > 0 ||
         BIO_ctrl_pending(SSL_get_rbio(native)) > 0 || socket().available(error) != 0 || error;
}

asio::awaitable<void> TlsTransport::shutdown(Clock::time_point deadline) {
  // Only the closing alert is sent; the peer's is not waited for.
  SSL* native = stream_.native_handle();
  SSL_set_shutdown(native, SSL_get_shutdown(native) | SSL_RECEIVED_SHUTDOWN);
  deadline_.arm(deadline);
  asio::error_code ignored;
  co_await stream_.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
  deadline_.disarm();
}

asio::awaitable<void> TlsTransport::close_quietly() {
  co_await shutdown(Clock::now() + limits::linger_time);
  asio::error_code ignored;
  socket().close(ignored);
}

asio::awaitable<void> TlsTransport::linger_close(std::span<char> scratch) {
  const Clock::time_point deadline = Clock::now() + limits::linger_time;
  co_await shutdown(deadline);
  asio::error_code error;
  socket().shutdown(tcp::socket::shutdown_send, error);
  // What still comes is dropped undecrypted.
  while (!error && !passed(deadline)) {
    deadline_.arm(deadline);
    co_await socket().async_read_some(asio::buffer(scratch.data(), scratch.size()),
                                      asio::redirect_error(asio::use_awaitable, error));
    deadline_.disarm();
  }
  socket().close(error);
}

}  // namespace larch::http
