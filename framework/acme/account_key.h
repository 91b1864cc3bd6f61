#pragma once
// The account key: an ECDSA P-256 key that signs every request to the
// certificate authority with ES256 (RFC 7518 section 3.4) and names the
// account by its public JWK.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "framework/acme/openssl_handles.h"

namespace larch::acme {

class AccountKey {
 public:
  // `key` must be a P-256 key.
  explicit AccountKey(Key key);
  static AccountKey generate();
  // Nothing when the text holds no P-256 private key.
  static std::optional<AccountKey> from_pem(std::string_view pem);

  std::string pem() const;
  // The public key: {"crv":"P-256","kty":"EC","x":...,"y":...}.
  const nlohmann::json& jwk() const { return jwk_; }
  const std::string& thumbprint() const { return thumbprint_; }
  // What a challenge's answer proves (RFC 8555 section 8.1).
  std::string key_authorization(std::string_view token) const;
  // ECDSA over SHA-256 of the input: r and s, 32 octets each, one after the other.
  std::string sign(std::string_view input) const;

 private:
  Key key_;
  nlohmann::json jwk_;
  std::string thumbprint_;
};

}  // namespace larch::acme
