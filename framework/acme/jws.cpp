#include "framework/acme/jws.h"

#include <nlohmann/json.hpp>

#include "framework/core/base64.h"

namespace larch::acme {

std::string signed_request(const AccountKey& key, const JwsHeader& header,
                           std::string_view payload) {
  nlohmann::json protected_header = {
      {"alg", "ES256"}, {"nonce", header.nonce}, {"url", header.url}};
  if (header.account_url.empty()) {
    protected_header["jwk"] = key.jwk();
  } else {
    protected_header["kid"] = header.account_url;
  }
  std::string encoded_header = core::base64url(protected_header.dump());
  std::string encoded_payload = core::base64url(payload);
  const std::string signature = key.sign(encoded_header + '.' + encoded_payload);
  return nlohmann::json{{"protected", std::move(encoded_header)},
                        {"payload", std::move(encoded_payload)},
                        {"signature", core::base64url(signature)}}
      .dump();
}

}  // namespace larch::acme
