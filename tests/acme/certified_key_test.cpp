#include "framework/acme/certified_key.h"

#include <gtest/gtest.h>

#include "framework/acme/ec_key.h"
#include "tests/support/test_certificates.h"

namespace larch::acme {
namespace {

using larch::testing::Credentials;

class CertifiedKeyTest : public ::testing::Test {
 protected:
  const Credentials authority = larch::testing::make_authority("test authority");
  const Credentials leaf = larch::testing::issue_certificate(authority, "leaf");
  const Credentials stranger = larch::testing::make_self_signed("stranger");
};

TEST_F(CertifiedKeyTest, KeepsTheKeyAndTheChainInOrderThroughItsPem) {
  std::string error;
  const std::optional<CertifiedKey> read =
      CertifiedKey::from_pem(leaf.key_pem + leaf.certificate_pem + authority.certificate_pem, error);
  ASSERT_TRUE(read.has_value()) << error;
  const std::string pem = read->pem();
  const std::size_t at_leaf = pem.find(leaf.certificate_pem);
  const std::size_t at_authority = pem.find(authority.certificate_pem);
  ASSERT_NE(at_leaf, std::string::npos);
  ASSERT_NE(at_authority, std::string::npos);
  EXPECT_LT(at_leaf, at_authority);
  const std::optional<CertifiedKey> again = CertifiedKey::from_pem(pem, error);
  ASSERT_TRUE(again.has_value()) << error;
  EXPECT_EQ(again->serial(), read->serial());
  EXPECT_EQ(again->not_after(), read->not_after());
  // The test certificates name localhost and 127.0.0.1.
  EXPECT_TRUE(read->covers("localhost"));
  EXPECT_FALSE(read->covers("example.org"));
}

TEST_F(CertifiedKeyTest, RefusesATextWithoutAKeyACertificateOrAMatchingPair) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {leaf.certificate_pem, "no P-256 private key"},
      {leaf.key_pem, "no certificate"},
      {stranger.key_pem + leaf.certificate_pem, "the certificate is not the key's"},
      {leaf.key_pem + authority.certificate_pem + leaf.certificate_pem,
       "the certificate is not the key's"},
  };
  for (const Case& test : cases) {
    std::string error;
    EXPECT_FALSE(CertifiedKey::from_pem(test.text, error).has_value());
    EXPECT_EQ(error, test.error);
  }
}

}  // namespace
}  // namespace larch::acme
