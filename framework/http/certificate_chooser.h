#pragma once
// Certificates chosen per handshake by the name the client asks for
// (automatic certificates). A TLS context made with a chooser holds no
// certificate of its own; OpenSSL's server-name, ALPN and certificate
// callbacks ask the chooser from inside the handshake, on the connection's
// worker thread, so none of its calls may block. A certificate that is not
// there yet pauses the handshake (SSL_ERROR_WANT_X509_LOOKUP): the transport
// waits for when_ready() without holding its thread, then resumes the
// handshake on the same SSL object, which asks the chooser again.

#include <openssl/ssl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace larch::http {

class CertificateChooser {
 public:
  virtual ~CertificateChooser() = default;

  // Why a handshake for the name (empty: the client sent none) is refused at
  // once, with the "unrecognized name" alert; nothing when it may go on.
  virtual std::optional<std::string> refusal(std::string_view server_name) = 0;

  // The one ALPN protocol besides HTTP that the chooser serves, selected
  // whenever a client offers it; empty for none. A connection that agrees
  // on it ends after its handshake.
  virtual std::string_view extra_protocol() const = 0;

  enum class Outcome { chosen, pending, refused };
  struct Choice {
    Outcome outcome = Outcome::refused;
    std::string refusal;  // why, when refused
  };
  // Puts the certificate for the name on `ssl`, or says that it is not there
  // yet, or refuses. `protocol` is the ALPN protocol agreed on (empty: none).
  virtual Choice choose(SSL* ssl, std::string_view server_name, std::string_view protocol) = 0;

  // Withdraws its call to `resume` when destroyed first.
  class Waiting {
   public:
    virtual ~Waiting() = default;
  };
  // After `pending`: calls `resume` once, from any thread, when choose() may
  // be asked again for the name.
  virtual std::unique_ptr<Waiting> when_ready(std::string_view server_name,
                                              std::function<void()> resume) = 0;
};

}  // namespace larch::http
