#pragma once
// A certificate chain with its private key, as a handshake serves it. Kept
// and cached as one PEM text: the key, then the chain, leaf first.

#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acme/openssl_handles.h"

namespace larch::acme {

class CertifiedKey {
 public:
  using Time = std::chrono::system_clock::time_point;

  // `key` must be the leaf's.
  CertifiedKey(Key key, std::vector<Certificate> chain);
  // Nothing, with the reason, unless the text holds a private key and at
  // least one certificate, the first of which is the key's.
  static std::optional<CertifiedKey> from_pem(std::string_view text, std::string& error);

  std::string pem() const;
  // Whether the leaf is valid for the host name.
  bool covers(std::string_view name) const;
  Time not_before() const { return not_before_; }
  Time not_after() const { return not_after_; }
  // The leaf's serial number in hexadecimal.
  std::string serial() const;
  // Makes the connection being handshaken present this chain and key.
  bool use_on(SSL* ssl) const;

 private:
  static void free_chain(STACK_OF(X509)* chain) { sk_X509_pop_free(chain, X509_free); }
  using Chain = std::unique_ptr<STACK_OF(X509), OpenSslFree<&free_chain>>;

  Key key_;
  Certificate leaf_;
  Chain intermediates_;
  Time not_before_;
  Time not_after_;
};

using SharedCertifiedKey = std::shared_ptr<const CertifiedKey>;

}  // namespace larch::acme
