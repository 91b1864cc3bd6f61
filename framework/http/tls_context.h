#pragma once
// What a TLS listener serves with: its certificate and key, and how it asks
// clients for theirs, or a chooser that gives each handshake its
// certificate. TLS 1.2 and 1.3 are offered, with OpenSSL's defaults.

#include <asio/ssl/context.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/http/certificate_chooser.h"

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
  explicit TlsContext(asio::ssl::context context,
                      std::shared_ptr<CertificateChooser> chooser = nullptr)
      : context_(std::make_shared<asio::ssl::context>(std::move(context))),
        chooser_(std::move(chooser)) {}

  asio::ssl::context& native() const { return *context_; }
  // The chooser of each handshake's certificate; none for a fixed certificate.
  CertificateChooser* chooser() const { return chooser_.get(); }

 private:
  std::shared_ptr<asio::ssl::context> context_;
  std::shared_ptr<CertificateChooser> chooser_;
};

struct TlsContextResult {
  std::optional<TlsContext> context;  // on success
  // On failure: "open cert.pem: no such file or directory", or what OpenSSL
  // found wrong with a file, or "tls: private key does not match public key".
  std::string error;
};

TlsContextResult make_tls_context(const TlsConfig& config);

// A context whose handshakes take their certificates from the chooser.
TlsContext make_tls_context(std::shared_ptr<CertificateChooser> chooser);

// What a chooser's callbacks leave for the connection during its handshake:
// the transport attaches it to its SSL object before the handshake starts.
struct HandshakeNotes {
  std::string refusal;  // why the chooser refused the handshake, when it did
};
void attach_handshake_notes(SSL* ssl, HandshakeNotes* notes);

}  // namespace larch::http
