#include "framework/acme/jwk_thumbprint.h"

#include <openssl/sha.h>

#include "framework/core/base64.h"

namespace larch::acme {

std::string jwk_thumbprint(const nlohmann::json& required_members) {
  // The object keeps its members sorted and dumps them without white space.
  const std::string text = required_members.dump();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return core::base64url(digest);
}

}  // namespace larch::acme
