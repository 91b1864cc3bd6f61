#pragma once
// The client side of TLS for tests: OpenSSL over a connected, blocking
// socket (whose receive time-out bounds every read), verifying nothing of
// the server, offering a certificate when given one, and a server name and
// ALPN protocols when given them.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_certificates.h"

namespace larch::testing {

struct TlsOptions {
  const Credentials* identity = nullptr;  // offered when the server asks for one
  int max_version = 0;                    // TLS1_2_VERSION and such; 0: the newest
  std::string server_name = {};             // SNI; empty: none is sent
  std::vector<std::string> protocols = {};  // ALPN, in order of preference
};

class TlsSession {
 public:
  explicit TlsSession(int fd, TlsOptions options = {})
      : context_(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_set_verify(context_.get(), SSL_VERIFY_NONE, nullptr);
    if (options.max_version != 0) {
      // Old versions too, so that the server is the one to refuse them.
      SSL_CTX_set_security_level(context_.get(), 0);
      SSL_CTX_set_min_proto_version(context_.get(), 0);
      SSL_CTX_set_max_proto_version(context_.get(), options.max_version);
    }
    if (const Credentials* identity = options.identity) {
      const auto certificate = certificate_detail::read_certificate(identity->certificate_pem);
      const auto key = certificate_detail::read_key(identity->key_pem);
      SSL_CTX_use_certificate(context_.get(), certificate.get());
      SSL_CTX_use_PrivateKey(context_.get(), key.get());
    }
    if (!options.protocols.empty()) {
      std::string wire;
      for (const std::string& protocol : options.protocols) {
        wire += static_cast<char>(protocol.size());
        wire += protocol;
      }
      SSL_CTX_set_alpn_protos(context_.get(), reinterpret_cast<const unsigned char*>(wire.data()),
                              static_cast<unsigned int>(wire.size()));
    }
    ssl_.reset(SSL_new(context_.get()));
    if (!options.server_name.empty()) {
      SSL_set_tlsext_host_name(ssl_.get(), options.server_name.c_str());
    }
    SSL_set_fd(ssl_.get(), fd);
  }

  // False, with the reason in error(), when the handshake fails.
  bool handshake() { return check(SSL_connect(ssl_.get())); }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t written = 0;
      if (!check(SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written))) return false;
      bytes.remove_prefix(written);
    }
    return true;
  }

  // Bytes read, or 0 once the server closed or refused the connection.
  std::size_t receive(char* data, std::size_t size) {
    std::size_t read = 0;
    return check(SSL_read_ex(ssl_.get(), data, size, &read)) ? read : 0;
  }

  std::string read_to_end() {
    std::string all;
    char data[16384];
    while (const std::size_t n = receive(data, sizeof data)) all.append(data, n);
    return all;
  }

  // Whether the server ended with the closing alert rather than just the connection.
  bool closed_cleanly() const {
    return (SSL_get_shutdown(ssl_.get()) & SSL_RECEIVED_SHUTDOWN) != 0;
  }
  // The protocol that the handshake agreed on ("TLSv1.3").
  std::string version() const { return SSL_get_version(ssl_.get()); }
  // The ALPN protocol agreed on; empty for none.
  std::string protocol() const {
    const unsigned char* name = nullptr;
    unsigned int size = 0;
    SSL_get0_alpn_selected(ssl_.get(), &name, &size);
    return std::string(reinterpret_cast<const char*>(name), size);
  }
  // The certificate the server presented; null before a handshake.
  certificate_detail::Certificate peer_certificate() const {
    return certificate_detail::Certificate(SSL_get1_peer_certificate(ssl_.get()));
  }
  const std::string& error() const { return error_; }

 private:
  bool check(int result) {
    if (result == 1) return true;
    const char* reason = ERR_reason_error_string(ERR_get_error());
    error_ = reason != nullptr ? reason : "closed";
    ERR_clear_error();
    return false;
  }

  std::unique_ptr<SSL_CTX, certificate_detail::Free<SSL_CTX_free>> context_;
  std::unique_ptr<SSL, certificate_detail::Free<SSL_free>> ssl_;
  std::string error_;
};

}  // namespace larch::testing
