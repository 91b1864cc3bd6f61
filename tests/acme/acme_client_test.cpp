#include "framework/acme/acme_client.h"

#include <gtest/gtest.h>

#include "framework/acme/acme_error.h"
#include "tests/support/pebble.h"

namespace larch::acme {
namespace {

using larch::testing::free_port;
using larch::testing::Pebble;
using larch::testing::PebbleOptions;

PebbleOptions refusing_nonces(int percent) {
  return {.http_port = free_port(), .tls_port = free_port(), .nonce_reject_percent = percent};
}

TEST(AcmeClientTest, PlacesAnOrderWhoseAuthorizationOffersTheChallenges) {
  const Pebble pebble(refusing_nonces(0));
  const AccountKey key = AccountKey::generate();
  HttpClient http({.ca_file = pebble.ca_file()});
  AcmeClient client(http, key, pebble.directory_url());
  client.sign_in();
  const AcmeClient::PlacedOrder placed = client.new_order("larch.test");
  EXPECT_EQ(placed.order.status, "pending");
  EXPECT_FALSE(placed.url.empty());
  ASSERT_EQ(placed.order.authorizations.size(), 1u);
  const Authorization authorization = client.authorization(placed.order.authorizations[0]);
  EXPECT_EQ(authorization.status, "pending");
  EXPECT_EQ(authorization.identifier, "larch.test");
  std::vector<std::string> types;
  for (const Challenge& challenge : authorization.challenges) types.push_back(challenge.type);
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"dns-01", "http-01", "tls-alpn-01"}));
  EXPECT_EQ(client.order(placed.url).status, "pending");

  // The same key signs in to the same account again.
  AcmeClient again(http, key, pebble.directory_url());
  again.sign_in();
  EXPECT_EQ(again.order(placed.url).status, "pending");
}

TEST(AcmeClientTest, ARefusedNonceIsRetriedAFewTimesAndThenReported) {
  const Pebble pebble(refusing_nonces(100));
  const AccountKey key = AccountKey::generate();
  HttpClient http({.ca_file = pebble.ca_file()});
  AcmeClient client(http, key, pebble.directory_url());
  try {
    client.sign_in();
    FAIL() << "signed in with every nonce refused";
  } catch (const AcmeError& error) {
    EXPECT_EQ(error.problem_type(), "urn:ietf:params:acme:error:badNonce") << error.what();
  }
  EXPECT_EQ(pebble.count("POST /sign-me-up"), 5) << pebble.log();
  EXPECT_EQ(pebble.count("HEAD /nonce-plz"), 1) << pebble.log();
}

}  // namespace
}  // namespace larch::acme
