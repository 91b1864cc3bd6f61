#include "framework/acme/jwk_thumbprint.h"

#include <gtest/gtest.h>

namespace larch::acme {
namespace {

// RFC 7638 section 3.1.
constexpr const char* rsa_modulus =
    "0vx7agoebGcQSuuPiLJXZptN9nndrQmbXEps2aiAFbWhM78LhWx4cbbfAAtVT86zwu1RK7aPFFxuhDR1L6tSoc_BJECP"
    "ebWKRXjBZCiFV4n3oknjhMstn64tZ_2W-5JsGY4Hc5n9yBXArwl93lqt7_RN5w6Cf0h4QyQ5v-65YGjQR0_FDW2QvzqY3"
    "68QQMicAtaSqzs8KJZgnYb9c7d0zgdAZHzu6qMQvRL5hajrn1n91CbOpbISD08qNLyrdkt-bFTWhAI4vMQFh6WeZu0fM4"
    "lFd2NcRwr3XPksINHaQ-G_xBniIqbw0Ls1jF44-csFCur-kEgU8awapJzKnqDKgw";

TEST(JwkThumbprintTest, MatchesTheExampleOfRfc7638WhateverOrderTheMembersCameIn) {
  const nlohmann::json in_order = {{"e", "AQAB"}, {"kty", "RSA"}, {"n", rsa_modulus}};
  nlohmann::json built_backwards;
  built_backwards["n"] = rsa_modulus;
  built_backwards["kty"] = "RSA";
  built_backwards["e"] = "AQAB";
  EXPECT_EQ(jwk_thumbprint(in_order), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
  EXPECT_EQ(jwk_thumbprint(built_backwards), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
}

}  // namespace
}  // namespace larch::acme
