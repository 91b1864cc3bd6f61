#pragma once
// What a TLS listener serves with: its certificate and key, and how it asks
// clients for theirs. TLS 1.2 and 1.3 are offered, with OpenSSL's defaults.

#include <asio/ssl/context.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace larch::http {

// The client-certificate policy, numbered as operators configure it.
enum class ClientAuth {
  none = 0,                // none is asked for
  request = 1,             // one is asked for, neither required nor verified
  require_any = 2,         // one is required, and not verified
  verify_if_given = 3,     // one is verified when given
  require_and_verify = 4,  // one is required and verified
};

// The policy of a configured number; nothing for a number outside 0..4.
std::optional<ClientAuth> client_auth_policy(std::int64_t number);

struct TlsConfig {
  std::string certificate_file;  // PEM: the certificate, then any intermediates
  std::string key_file;          // PEM
  // PEM: the authorities that client certificates are verified against
  // (empty: none), also named to clients as the ones accepted.
  std::string trusted_ca_file;
  ClientAuth client_auth = ClientAuth::none;
};

// A shared handle: every connection keeps the context that it began with.
class TlsContext {
 public:
  explicit TlsContext(asio::ssl::context context)
      : context_(std::make_shared<asio::ssl::context>(std::move(context))) {}

  asio::ssl::context& native() const { return *context_; }

 private:
  std::shared_ptr<asio::ssl::context> context_;
};

struct TlsContextResult {
  std::optional<TlsContext> context;  // on success
  // On failure: "open cert.pem: no such file or directory", or what OpenSSL
  // found wrong with a file, or "tls: private key does not match public key".
  std::string error;
};

TlsContextResult make_tls_context(const TlsConfig& config);

}  // namespace larch::http
