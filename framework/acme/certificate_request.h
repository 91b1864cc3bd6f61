#pragma once
// The certificate signing request that finalizes an order (RFC 8555
// section 7.4): one host name, as the subject's common name and the one
// subjectAltName entry, signed with SHA-256 by the certificate's own key.

#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace larch::acme {

// DER.
std::string certificate_request(EVP_PKEY* key, std::string_view name);

}  // namespace larch::acme
