#pragma once
// TLS over TCP, with OpenSSL, over the worker's event loop: OpenSSL reads
// and writes the socket itself, and the transport waits on the loop
// whenever it asks for readiness. The handshake runs first, under the read
// time-out.

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <string_view>

#include "framework/http/event_loop.h"
#include "framework/http/tls_context.h"
#include "framework/http/transport.h"

namespace larch::http {

class TlsTransport final : public Transport {
 public:
  // Takes over `fd`, a connected non-blocking socket.
  TlsTransport(EventLoop& loop, int fd, TlsContext context);
  TlsTransport(const TlsTransport&) = delete;
  TlsTransport& operator=(const TlsTransport&) = delete;
  ~TlsTransport() override;

  // The reason the handshake failed ("wrong version number", "i/o timeout",
  // or the chooser's refusal); empty on success. A handshake whose
  // certificate the chooser does not have yet waits for it.
  asio::awaitable<std::string> handshake(Clock::time_point deadline);
  // The ALPN protocol agreed on; empty for none.
  std::string_view protocol();

  asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) override;
  asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) override;
  asio::awaitable<bool> wait_readable(Clock::time_point deadline) override;
  void interrupt_wait() override;
  bool input_pending() override;
  asio::awaitable<void> close_quietly() override;
  asio::awaitable<void> linger_close(std::span<char> scratch) override;

 private:
  struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };
  // Waits for what OpenSSL asked for after a call failed with `code`;
  // ready, or why not (a failure other than a wait: cancelled).
  asio::awaitable<WaitResult> wait_for(int code, Clock::time_point deadline);
  // Sends the closing alert, best effort, by the deadline.
  asio::awaitable<void> shutdown(Clock::time_point deadline);
  // False when the deadline passed before the chooser said to go on.
  asio::awaitable<bool> wait_for_certificate(Clock::time_point deadline);
  void close();

  EventLoop& loop_;
  TlsContext context_;  // keeps the chooser for as long as the handshake may ask it
  HandshakeNotes notes_;
  Watch* watch_;
  std::unique_ptr<SSL, SslFree> ssl_;
  // Waiting for readability reads the first byte: only TLS can tell whether
  // what arrived is data of the application's.
  char first_byte_ = 0;
  bool holds_first_byte_ = false;
  // One contiguous piece to encrypt: each write makes records of its own.
  std::string outgoing_;
};

}  // namespace larch::http
