#include "framework/acme/validation_certificate.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <string>

namespace larch::acme {
namespace {

// The leaf of the certified key, read back from its PEM.
Certificate leaf_of(const CertifiedKey& certified) {
  const std::string pem = certified.pem();
  const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

TEST(ValidationCertificateTest, CarriesTheDigestOfTheKeyAuthorizationInACriticalExtension) {
  const std::string key_authorization = "token-of-the-challenge.thumbprint-of-the-key";
  const CertifiedKey certified = validation_certificate("www.example.org", key_authorization);
  const Certificate leaf = leaf_of(certified);
  ASSERT_TRUE(leaf);

  ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.5.5.7.1.31", 1);
  const int index = X509_get_ext_by_OBJ(leaf.get(), oid, -1);
  ASN1_OBJECT_free(oid);
  ASSERT_GE(index, 0);
  X509_EXTENSION* extension = X509_get_ext(leaf.get(), index);
  EXPECT_EQ(X509_EXTENSION_get_critical(extension), 1);
  // The value is the DER of an OCTET STRING of 32 octets: the SHA-256 digest.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(key_authorization.data()),
         key_authorization.size(), digest);
  std::string expected = "\x04\x20";
  expected.append(reinterpret_cast<const char*>(digest), sizeof digest);
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                        ASN1_STRING_length(value)),
            expected);
}

TEST(ValidationCertificateTest, IsForTheOneHostNameAndSelfSigned) {
  const CertifiedKey certified = validation_certificate("www.example.org", "k.a");
  EXPECT_TRUE(certified.covers("www.example.org"));
  EXPECT_FALSE(certified.covers("example.org"));
  const Certificate leaf = leaf_of(certified);
  EXPECT_EQ(X509_verify(leaf.get(), X509_get0_pubkey(leaf.get())), 1);
  auto* names = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(leaf.get(), NID_subject_alt_name, nullptr, nullptr));
  EXPECT_EQ(sk_GENERAL_NAME_num(names), 1);
  GENERAL_NAMES_free(names);
  EXPECT_LT(certified.not_before(), std::chrono::system_clock::now());
  EXPECT_GT(certified.not_after(), std::chrono::system_clock::now());
}

}  // namespace
}  // namespace larch::acme
