#include "framework/acme/jws.h"

#include <gtest/gtest.h>

#include "framework/core/base64.h"
#include "tests/acme/jose_support.h"

namespace larch::acme {
namespace {

using testing::rfc7515_key;
using testing::verify_es256;

struct Decoded {
  nlohmann::json header;
  std::string payload;
  bool verified = false;
};

Decoded decode(const std::string& body) {
  const nlohmann::json jws = nlohmann::json::parse(body);
  EXPECT_EQ(jws.size(), 3u) << body;
  const std::string encoded_header = jws.at("protected");
  const std::string encoded_payload = jws.at("payload");
  Decoded decoded;
  decoded.header = nlohmann::json::parse(core::decode_base64url(encoded_header).value());
  decoded.payload = core::decode_base64url(encoded_payload).value();
  const Key key = rfc7515_key();
  decoded.verified =
      verify_es256(key.get(), encoded_header + "." + encoded_payload,
                   core::decode_base64url(jws.at("signature").get<std::string>()).value());
  return decoded;
}

TEST(JwsTest, ANewAccountCarriesTheKeyAndALaterRequestTheAccountUrl) {
  const AccountKey key(rfc7515_key());
  const Decoded first = decode(signed_request(
      key, {"https://example.com/acme/new-account", "6S8IqOGY7eL2lsGoTZYifg", ""},
      R"({"termsOfServiceAgreed":true})"));
  EXPECT_TRUE(first.verified);
  EXPECT_EQ(first.header, nlohmann::json({{"alg", "ES256"},
                                          {"jwk", key.jwk()},
                                          {"nonce", "6S8IqOGY7eL2lsGoTZYifg"},
                                          {"url", "https://example.com/acme/new-account"}}));
  EXPECT_EQ(first.payload, R"({"termsOfServiceAgreed":true})");

  const Decoded later = decode(signed_request(
      key,
      {"https://example.com/acme/new-order", "5XJ1L3lEkMG7tR6pA00clA",
       "https://example.com/acme/acct/evOfKhNU60wg"},
      R"({"identifiers":[{"type":"dns","value":"www.example.org"}]})"));
  EXPECT_TRUE(later.verified);
  EXPECT_EQ(later.header, nlohmann::json({{"alg", "ES256"},
                                          {"kid", "https://example.com/acme/acct/evOfKhNU60wg"},
                                          {"nonce", "5XJ1L3lEkMG7tR6pA00clA"},
                                          {"url", "https://example.com/acme/new-order"}}));
}

TEST(JwsTest, APostAsGetHasAnEmptyPayload) {
  const AccountKey key(rfc7515_key());
  const std::string body = signed_request(
      key, {"https://example.com/acme/authz/1234", "n", "https://example.com/acme/acct/1"}, "");
  EXPECT_EQ(nlohmann::json::parse(body).at("payload"), "");
  EXPECT_TRUE(decode(body).verified);
}

}  // namespace
}  // namespace larch::acme
