#pragma once
// Certificates made at test time with OpenSSL: an authority that issues
// certificates, and self-signed ones. P-256 keys, valid for a day, PEM.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace larch::testing {

struct Credentials {
  std::string certificate_pem;
  std::string key_pem;

  // Writes <stem>.crt and <stem>.key into the directory.
  void save(const std::filesystem::path& directory, const std::string& stem) const {
    std::ofstream(directory / (stem + ".crt")) << certificate_pem;
    std::ofstream(directory / (stem + ".key")) << key_pem;
  }
};

namespace certificate_detail {

template <auto free_function>
struct Free {
  template <typename T>
  void operator()(T* pointer) const {
    free_function(pointer);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Free<X509_free>>;
using Bio = std::unique_ptr<BIO, Free<BIO_free_all>>;

inline void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making a test certificate: ") + what);
}

inline std::string text_of(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

inline void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

inline Key read_key(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  check(key != nullptr, "reading a key");
  return key;
}

inline Certificate read_certificate(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  check(certificate != nullptr, "reading a certificate");
  return certificate;
}

// A certificate for `name`, signed by the issuer's key, or by its own when
// there is no issuer.
inline Credentials make(const std::string& name, bool authority, const Credentials* issuer) {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  Certificate certificate(X509_new());
  X509* cert = certificate.get();
  X509_set_version(cert, 2);
  // Certificates of one issuer need serial numbers of their own.
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device()() >> 1));
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key.get());
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);

  Certificate issuer_certificate;
  Key signing_key;
  X509* issuer_cert = cert;
  EVP_PKEY* signer = key.get();
  if (issuer != nullptr) {
    issuer_certificate = read_certificate(issuer->certificate_pem);
    signing_key = read_key(issuer->key_pem);
    issuer_cert = issuer_certificate.get();
    signer = signing_key.get();
  }
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  if (authority) {
    add_extension(cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, issuer_cert, NID_basic_constraints, "CA:FALSE");
    add_extension(cert, issuer_cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  check(X509_sign(cert, signer, EVP_sha256()) > 0, "signing");

  Credentials made;
  Bio certificate_text(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(certificate_text.get(), cert) == 1, "writing the certificate");
  made.certificate_pem = text_of(certificate_text.get());
  Bio key_text(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(key_text.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr) == 1,
        "writing the key");
  made.key_pem = text_of(key_text.get());
  return made;
}

}  // namespace certificate_detail

inline Credentials make_authority(const std::string& name) {
  return certificate_detail::make(name, true, nullptr);
}

inline Credentials issue_certificate(const Credentials& authority, const std::string& name) {
  return certificate_detail::make(name, false, &authority);
}

inline Credentials make_self_signed(const std::string& name) {
  return certificate_detail::make(name, false, nullptr);
}

}  // namespace larch::testing
