#pragma once
// A request body for the certificate authority (RFC 8555 section 6.2): a JWS
// in the flattened JSON serialization (RFC 7515 section 7.2.2), signed with
// ES256 by the account key. The protected header names the account by its
// URL ("kid"), or, before there is an account, carries the key ("jwk").

#include <string>
#include <string_view>

#include "framework/acme/account_key.h"

namespace larch::acme {

struct JwsHeader {
  std::string_view url;
  std::string_view nonce;
  std::string_view account_url;  // empty: the key goes in as "jwk"
};

// `payload` is the JSON text, or empty for a POST-as-GET.
std::string signed_request(const AccountKey& key, const JwsHeader& header,
                           std::string_view payload);

}  // namespace larch::acme
