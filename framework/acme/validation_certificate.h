#pragma once
// The tls-alpn-01 answer (RFC 8737 section 3): a self-signed certificate
// for the one host name being validated, with the critical acmeIdentifier
// extension that holds the SHA-256 digest of the key authorization. It is
// served only on connections that agree on ALPN "acme-tls/1".

#include <string_view>

#include "framework/acme/certified_key.h"

namespace larch::acme {

inline constexpr std::string_view tls_alpn_protocol = "acme-tls/1";

CertifiedKey validation_certificate(std::string_view name, std::string_view key_authorization);

}  // namespace larch::acme
