#pragma once
// ECDSA keys on the P-256 curve, the one kind this client makes: for the
// account and for every certificate it asks for.

#include <optional>
#include <string>
#include <string_view>

#include "framework/acme/openssl_handles.h"

namespace larch::acme {

Key generate_p256_key();
// PKCS #8, unencrypted: the file that holds it is readable by its owner alone.
std::string private_key_pem(EVP_PKEY* key);
// The first private key in the text; nothing when there is none, or when it
// is not a P-256 key.
std::optional<Key> read_p256_key(std::string_view pem);

}  // namespace larch::acme
