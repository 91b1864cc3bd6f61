#include "framework/acme/subject_alt_name.h"

#include <openssl/x509v3.h>

#include <stdexcept>

namespace larch::acme {

Extension dns_subject_alt_name(std::string_view name) {
  using Names = std::unique_ptr<GENERAL_NAMES, OpenSslFree<GENERAL_NAMES_free>>;
  const Names names(GENERAL_NAMES_new());
  GENERAL_NAME* entry = GENERAL_NAME_new();
  ASN1_IA5STRING* text = ASN1_IA5STRING_new();
  if (!names || entry == nullptr || text == nullptr ||
      ASN1_STRING_set(text, name.data(), static_cast<int>(name.size())) != 1) {
    ASN1_IA5STRING_free(text);
    GENERAL_NAME_free(entry);
    throw std::runtime_error("acme: cannot name the host in a certificate");
  }
  GENERAL_NAME_set0_value(entry, GEN_DNS, text);
  sk_GENERAL_NAME_push(names.get(), entry);
  Extension extension(X509V3_EXT_i2d(NID_subject_alt_name, 0, names.get()));
  if (!extension) throw std::runtime_error("acme: cannot name the host in a certificate");
  return extension;
}

}  // namespace larch::acme
