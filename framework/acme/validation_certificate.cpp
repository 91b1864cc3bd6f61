#include "framework/acme/validation_certificate.h"

#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "framework/acme/ec_key.h"
#include "framework/acme/subject_alt_name.h"

namespace larch::acme {
namespace {

constexpr const char* acme_identifier_oid = "1.3.6.1.5.5.7.1.31";

void check(bool ok) {
  if (!ok) throw std::runtime_error("acme: cannot make the validation certificate");
}

// The extension's value is the DER of an OCTET STRING of the 32-octet digest.
Extension acme_identifier(std::string_view key_authorization) {
  std::array<unsigned char, 2 + SHA256_DIGEST_LENGTH> value{0x04, SHA256_DIGEST_LENGTH};
  SHA256(reinterpret_cast<const unsigned char*>(key_authorization.data()),
         key_authorization.size(), value.data() + 2);
  using Object = std::unique_ptr<ASN1_OBJECT, OpenSslFree<ASN1_OBJECT_free>>;
  using Octets = std::unique_ptr<ASN1_OCTET_STRING, OpenSslFree<ASN1_OCTET_STRING_free>>;
  const Object oid(OBJ_txt2obj(acme_identifier_oid, 1));
  const Octets octets(ASN1_OCTET_STRING_new());
  check(oid && octets && ASN1_OCTET_STRING_set(octets.get(), value.data(), value.size()) == 1);
  Extension extension(X509_EXTENSION_create_by_OBJ(nullptr, oid.get(), 1, octets.get()));
  check(extension != nullptr);
  return extension;
}

}  // namespace

CertifiedKey validation_certificate(std::string_view name, std::string_view key_authorization) {
  Key key = generate_p256_key();
  Certificate certificate(X509_new());
  X509* cert = certificate.get();
  check(cert != nullptr);
  X509_set_version(cert, 2);
  std::array<unsigned char, 16> serial{};
  check(RAND_bytes(serial.data(), serial.size()) == 1);
  serial[0] &= 0x7f;  // a positive number
  using Number = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
  const Number serial_number(BN_bin2bn(serial.data(), serial.size(), nullptr));
  check(serial_number && BN_to_ASN1_INTEGER(serial_number.get(), X509_get_serialNumber(cert)));
  X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.data()),
                             static_cast<int>(name.size()), -1, 0);
  X509_set_issuer_name(cert, subject);
  X509_set_pubkey(cert, key.get());
  check(X509_add_ext(cert, dns_subject_alt_name(name).get(), -1) == 1);
  check(X509_add_ext(cert, acme_identifier(key_authorization).get(), -1) == 1);
  check(X509_sign(cert, key.get(), EVP_sha256()) > 0);
  std::vector<Certificate> chain;
  chain.push_back(std::move(certificate));
  return CertifiedKey(std::move(key), std::move(chain));
}

}  // namespace larch::acme
