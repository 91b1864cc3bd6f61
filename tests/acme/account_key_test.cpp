#include "framework/acme/account_key.h"

#include <gtest/gtest.h>

#include "framework/acme/ec_key.h"
#include "framework/acme/jwk_thumbprint.h"
#include "framework/core/base64.h"
#include "tests/acme/jose_support.h"

namespace larch::acme {
namespace {

using testing::rfc7515_key;
using testing::verify_es256;

constexpr std::string_view rfc7515_signing_input =
    "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNv"
    "bS9pc19yb290Ijp0cnVlfQ";
constexpr std::string_view rfc7515_signature =
    "DtEhU3ljbEg8L38VWAfUAqOyKAM6-Xx-F4GawxaepmXFCgfTjDxw5djxLa8ISlSApmWQxfKTUJqPP3-Kg6NU1Q";

TEST(AccountKeyTest, ThePublicJwkIsTheExampleKeyOfRfc7515) {
  const AccountKey key(rfc7515_key());
  EXPECT_EQ(key.jwk().dump(),
            R"({"crv":"P-256","kty":"EC","x":"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU",)"
            R"("y":"x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0"})");
  EXPECT_EQ(key.thumbprint(), jwk_thumbprint(key.jwk()));
}

TEST(AccountKeyTest, SignsWithRawRAndSThatVerifyLikeTheExampleSignature) {
  const AccountKey key(rfc7515_key());
  const Key public_key = rfc7515_key();
  // The example's own signature verifies with the same reading of r||s.
  const std::optional<std::string> example = core::decode_base64url(rfc7515_signature);
  ASSERT_TRUE(example.has_value());
  ASSERT_TRUE(verify_es256(public_key.get(), rfc7515_signing_input, *example));

  // ECDSA signatures are randomised: ours differ each time and verify each time.
  const std::string first = key.sign(rfc7515_signing_input);
  const std::string second = key.sign(rfc7515_signing_input);
  EXPECT_EQ(first.size(), 64u);
  EXPECT_NE(first, second);
  EXPECT_TRUE(verify_es256(public_key.get(), rfc7515_signing_input, first));
  EXPECT_TRUE(verify_es256(public_key.get(), rfc7515_signing_input, second));
  EXPECT_FALSE(verify_es256(public_key.get(), "eyJhbGciOiJFUzI1NiJ9.e30", first));
}

TEST(AccountKeyTest, ShortIntegersArePaddedToTheirFullWidth) {
  // About one signature in 128 has an r or s below 2^248; DER drops its leading zeros.
  const AccountKey key = AccountKey::generate();
  const Key public_key = read_p256_key(key.pem()).value();
  for (int i = 0; i < 600; ++i) {
    const std::string input = "message " + std::to_string(i);
    const std::string signature = key.sign(input);
    ASSERT_EQ(signature.size(), 64u);
    ASSERT_TRUE(verify_es256(public_key.get(), input, signature)) << i;
  }
}

TEST(AccountKeyTest, ComesBackFromItsPemAndRefusesOtherKeys) {
  const AccountKey key = AccountKey::generate();
  const std::optional<AccountKey> again = AccountKey::from_pem(key.pem());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->jwk(), key.jwk());

  const Key p384(EVP_EC_gen("P-384"));
  EXPECT_FALSE(AccountKey::from_pem(private_key_pem(p384.get())).has_value());
  EXPECT_FALSE(AccountKey::from_pem("not a key").has_value());
}

TEST(AccountKeyTest, AKeyAuthorizationIsTheTokenAndTheThumbprint) {
  const AccountKey key(rfc7515_key());
  EXPECT_EQ(key.key_authorization("evaGxfADs6pSRb2LAv9IZf17Dt3juxGJ-PCt92wr-oA"),
            "evaGxfADs6pSRb2LAv9IZf17Dt3juxGJ-PCt92wr-oA." + key.thumbprint());
}

}  // namespace
}  // namespace larch::acme
