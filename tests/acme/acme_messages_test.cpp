#include "framework/acme/acme_messages.h"

#include <gtest/gtest.h>

#include "framework/acme/acme_error.h"

namespace larch::acme {
namespace {

// The examples of RFC 8555 sections 7.1.1, 7.1.3 and 7.1.4.
constexpr std::string_view directory_example = R"({
  "newNonce": "https://example.com/acme/new-nonce",
  "newAccount": "https://example.com/acme/new-account",
  "newOrder": "https://example.com/acme/new-order",
  "newAuthz": "https://example.com/acme/new-authz",
  "revokeCert": "https://example.com/acme/revoke-cert",
  "keyChange": "https://example.com/acme/key-change",
  "meta": {
    "termsOfService": "https://example.com/acme/terms/2017-5-30",
    "website": "https://www.example.com/",
    "caaIdentities": ["example.com"],
    "externalAccountRequired": false
  }
})";

constexpr std::string_view order_example = R"({
  "status": "valid",
  "expires": "2016-01-20T14:09:07.99Z",
  "identifiers": [
    { "type": "dns", "value": "www.example.org" },
    { "type": "dns", "value": "example.org" }
  ],
  "notBefore": "2016-01-01T00:00:00Z",
  "notAfter": "2016-01-08T00:00:00Z",
  "authorizations": [
    "https://example.com/acme/authz/PAniVnsZcis",
    "https://example.com/acme/authz/r4HqLzrSrpI"
  ],
  "finalize": "https://example.com/acme/order/TOlocE8rfgo/finalize",
  "certificate": "https://example.com/acme/cert/mAt3xBGaobw"
})";

constexpr std::string_view authorization_example = R"({
  "status": "valid",
  "expires": "2015-03-01T14:09:07.99Z",
  "identifier": { "type": "dns", "value": "www.example.org" },
  "challenges": [
    {
      "url": "https://example.com/acme/chall/prV_B7yEyA4",
      "type": "http-01",
      "status": "valid",
      "token": "DGyRejmCefe7v4NfDGDKfA",
      "validated": "2014-12-01T12:05:58.16Z"
    }
  ],
  "wildcard": false
})";

TEST(AcmeMessagesTest, ReadsTheExamplesOfRfc8555) {
  const Directory directory = read_directory(directory_example);
  EXPECT_EQ(directory.new_nonce, "https://example.com/acme/new-nonce");
  EXPECT_EQ(directory.new_account, "https://example.com/acme/new-account");
  EXPECT_EQ(directory.new_order, "https://example.com/acme/new-order");

  const Order order = read_order(order_example);
  EXPECT_EQ(order.status, "valid");
  EXPECT_EQ(order.authorizations,
            (std::vector<std::string>{"https://example.com/acme/authz/PAniVnsZcis",
                                      "https://example.com/acme/authz/r4HqLzrSrpI"}));
  EXPECT_EQ(order.finalize, "https://example.com/acme/order/TOlocE8rfgo/finalize");
  EXPECT_EQ(order.certificate, "https://example.com/acme/cert/mAt3xBGaobw");
  EXPECT_FALSE(order.error.has_value());

  const Authorization authorization = read_authorization(authorization_example);
  EXPECT_EQ(authorization.status, "valid");
  EXPECT_EQ(authorization.identifier, "www.example.org");
  ASSERT_EQ(authorization.challenges.size(), 1u);
  EXPECT_EQ(authorization.challenges[0].type, "http-01");
  EXPECT_EQ(authorization.challenges[0].url, "https://example.com/acme/chall/prV_B7yEyA4");
  EXPECT_EQ(authorization.challenges[0].token, "DGyRejmCefe7v4NfDGDKfA");
}

TEST(AcmeMessagesTest, KeepsTheProblemOfAFailedChallengeOrOrder) {
  const Challenge challenge = read_challenge(R"({"type": "tls-alpn-01", "url": "https://a/c",
      "status": "invalid", "token": "t", "error": {"type": "urn:ietf:params:acme:error:tls",
      "detail": "no certificate"}})");
  ASSERT_TRUE(challenge.error.has_value());
  EXPECT_EQ(challenge.error->type, "urn:ietf:params:acme:error:tls");
  EXPECT_EQ(challenge.error->detail, "no certificate");

  const Order order = read_order(R"({"status": "invalid", "authorizations": [],
      "finalize": "https://a/f", "error": {"type": "urn:ietf:params:acme:error:unauthorized"}})");
  ASSERT_TRUE(order.error.has_value());
  EXPECT_EQ(order.error->type, "urn:ietf:params:acme:error:unauthorized");
}

TEST(AcmeMessagesTest, AnObjectWithoutWhatThisClientNeedsIsAnError) {
  const std::string_view broken_orders[] = {
      "",
      "not json",
      "[]",
      R"({"status": "pending", "finalize": "https://a/f"})",
      R"({"status": "pending", "authorizations": "https://a/z", "finalize": "https://a/f"})",
      R"({"status": "pending", "authorizations": [7], "finalize": "https://a/f"})",
      R"({"status": 1, "authorizations": [], "finalize": "https://a/f"})",
      R"({"status": "pending", "authorizations": []})",
  };
  for (const std::string_view text : broken_orders) {
    EXPECT_THROW(read_order(text), AcmeError) << text;
  }
  EXPECT_THROW(read_directory(R"({"newNonce": "https://a/n", "newAccount": "https://a/a"})"),
               AcmeError);
  EXPECT_THROW(read_authorization(R"({"status": "pending"})"), AcmeError);
  EXPECT_THROW(read_challenge(R"({"type": "http-01", "status": "pending"})"), AcmeError);
}

TEST(AcmeMessagesTest, AProblemReadsAsEmptyWhenTheBodyIsNone) {
  const Problem bad_nonce = read_problem(
      R"({"type": "urn:ietf:params:acme:error:badNonce", "detail": "JWS has an invalid anti-replay nonce"})");
  EXPECT_EQ(bad_nonce.type, "urn:ietf:params:acme:error:badNonce");
  EXPECT_EQ(bad_nonce.detail, "JWS has an invalid anti-replay nonce");
  for (const std::string_view body : {"", "<html>502</html>", "[1]", R"({"type": 5})"}) {
    const Problem none = read_problem(body);
    EXPECT_EQ(none.type, "") << body;
    EXPECT_EQ(none.detail, "") << body;
  }
}

}  // namespace
}  // namespace larch::acme
