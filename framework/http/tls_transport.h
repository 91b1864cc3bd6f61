#pragma once
// TLS over TCP, with OpenSSL. The handshake runs first, under the read
// time-out; then reads and writes go through the TLS stream.

#include <asio/ip/tcp.hpp>
#include <asio/ssl/stream.hpp>
#include <string>
#include <string_view>

#include "framework/http/tls_context.h"
#include "framework/http/transport.h"

namespace larch::http {

class TlsTransport final : public Transport {
 public:
  TlsTransport(asio::ip::tcp::socket socket, TlsContext context);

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
  asio::ip::tcp::socket& socket() { return stream_.next_layer(); }
  // Sends the closing alert, best effort, by the deadline.
  asio::awaitable<void> shutdown(Clock::time_point deadline);
  // False when the deadline passed before the chooser said to go on.
  asio::awaitable<bool> wait_for_certificate(Clock::time_point deadline);

  TlsContext context_;  // keeps the chooser for as long as the handshake may ask it
  HandshakeNotes notes_;
  asio::ssl::stream<asio::ip::tcp::socket> stream_;
  SocketDeadline deadline_{stream_.next_layer()};
  // Waiting for readability reads the first byte: only TLS can tell whether
  // what arrived is data of the application's.
  char first_byte_ = 0;
  bool holds_first_byte_ = false;
  // One contiguous piece to encrypt: the stream makes a record of each buffer.
  std::string outgoing_;
};

}  // namespace larch::http
