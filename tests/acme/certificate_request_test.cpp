#include "framework/acme/certificate_request.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include "framework/acme/ec_key.h"

namespace larch::acme {
namespace {

struct ReadRequest {
  bool signed_by_key = false;
  std::string common_name;
  std::vector<std::string> alt_names;  // "DNS:<name>" for each host name
};

ReadRequest read_back(std::string_view name) {
  const Key key = generate_p256_key();
  const std::string der = certificate_request(key.get(), name);
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  X509_REQ* request = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size()));
  if (request == nullptr) return {};
  ReadRequest read;
  read.signed_by_key = X509_REQ_verify(request, key.get()) == 1;
  char common_name[256] = {};
  X509_NAME_get_text_by_NID(X509_REQ_get_subject_name(request), NID_commonName, common_name,
                            sizeof common_name);
  read.common_name = common_name;
  STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request);
  auto* names = static_cast<GENERAL_NAMES*>(
      X509V3_get_d2i(extensions, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    int type = 0;
    const auto* text = static_cast<const ASN1_STRING*>(
        GENERAL_NAME_get0_value(sk_GENERAL_NAME_value(names, i), &type));
    read.alt_names.push_back((type == GEN_DNS ? "DNS:" : "other:") +
                             std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                         ASN1_STRING_length(text)));
  }
  GENERAL_NAMES_free(names);
  sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
  X509_REQ_free(request);
  return read;
}

TEST(CertificateRequestTest, NamesTheHostOnceAndIsSignedByTheKey) {
  const ReadRequest read = read_back("www.example.org");
  EXPECT_TRUE(read.signed_by_key);
  EXPECT_EQ(read.common_name, "www.example.org");
  EXPECT_EQ(read.alt_names, std::vector<std::string>{"DNS:www.example.org"});
}

TEST(CertificateRequestTest, ACommaInANameAddsNoFurtherEntry) {
  EXPECT_EQ(read_back("a.example,DNS:b.example").alt_names,
            std::vector<std::string>{"DNS:a.example,DNS:b.example"});
}

}  // namespace
}  // namespace larch::acme
