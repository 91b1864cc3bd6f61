#include "framework/acme/certified_key.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "framework/acme/ec_key.h"

namespace larch::acme {
namespace {

CertifiedKey::Time time_of(const ASN1_TIME* time) {
  std::tm parts{};
  if (ASN1_TIME_to_tm(time, &parts) != 1) throw std::runtime_error("acme: bad certificate time");
  return std::chrono::system_clock::from_time_t(timegm(&parts));
}

}  // namespace

CertifiedKey::CertifiedKey(Key key, std::vector<Certificate> chain)
    : key_(std::move(key)), intermediates_(sk_X509_new_null()) {
  if (chain.empty()) throw std::invalid_argument("acme: a chain without certificates");
  leaf_ = std::move(chain.front());
  for (std::size_t i = 1; i < chain.size(); ++i) sk_X509_push(intermediates_.get(), chain[i].release());
  not_before_ = time_of(X509_get0_notBefore(leaf_.get()));
  not_after_ = time_of(X509_get0_notAfter(leaf_.get()));
}

std::optional<CertifiedKey> CertifiedKey::from_pem(std::string_view text, std::string& error) {
  std::optional<Key> key = read_p256_key(text);
  if (!key) {
    error = "no P-256 private key";
    return std::nullopt;
  }
  std::vector<Certificate> chain;
  const Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    chain.emplace_back(certificate);
  }
  ERR_clear_error();  // the end of the text reads as an error
  if (chain.empty()) {
    error = "no certificate";
    return std::nullopt;
  }
  if (X509_check_private_key(chain.front().get(), key->get()) != 1) {
    ERR_clear_error();
    error = "the certificate is not the key's";
    return std::nullopt;
  }
  return CertifiedKey(std::move(*key), std::move(chain));
}

std::string CertifiedKey::pem() const {
  std::string text = private_key_pem(key_.get());
  const Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), leaf_.get());
  for (int i = 0; i < sk_X509_num(intermediates_.get()); ++i) {
    PEM_write_bio_X509(bio.get(), sk_X509_value(intermediates_.get(), i));
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  text.append(data, static_cast<std::size_t>(size));
  return text;
}

bool CertifiedKey::covers(std::string_view name) const {
  return X509_check_host(leaf_.get(), name.data(), name.size(), X509_CHECK_FLAG_NO_WILDCARDS,
                         nullptr) == 1;
}

std::string CertifiedKey::serial() const {
  using Number = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
  const Number number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(leaf_.get()), nullptr));
  char* hex = number ? BN_bn2hex(number.get()) : nullptr;
  if (hex == nullptr) return std::string();
  std::string text(hex);
  OPENSSL_free(hex);
  return text;
}

bool CertifiedKey::use_on(SSL* ssl) const {
  return SSL_use_cert_and_key(ssl, leaf_.get(), key_.get(), intermediates_.get(), 1) == 1;
}

}  // namespace larch::acme
