#pragma once
// The JWK thumbprint of RFC 7638: SHA-256 over the key's required members,
// ordered by name, without white space; base64url.

#include <nlohmann/json.hpp>
#include <string>

namespace larch::acme {

// `required_members` holds only the members that the key type requires
// ("crv", "kty", "x", "y" for an EC key; "e", "kty", "n" for RSA).
std::string jwk_thumbprint(const nlohmann::json& required_members);

}  // namespace larch::acme
