#pragma once
// The reading side of JOSE for tests: ES256 verification over a raw r||s
// signature, and the P-256 key of RFC 7515's example A.3.

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/acme/openssl_handles.h"

namespace larch::acme::testing {

// Whether `raw` (r then s, 32 octets each) is an ES256 signature of the input.
inline bool verify_es256(EVP_PKEY* key, std::string_view input, std::string_view raw) {
  if (raw.size() != 64) return false;
  const auto* octets = reinterpret_cast<const unsigned char*>(raw.data());
  ECDSA_SIG* signature = ECDSA_SIG_new();
  ECDSA_SIG_set0(signature, BN_bin2bn(octets, 32, nullptr), BN_bin2bn(octets + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int der_size = i2d_ECDSA_SIG(signature, &der);
  ECDSA_SIG_free(signature);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool verified =
      EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(context, der, static_cast<std::size_t>(der_size),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(context);
  OPENSSL_free(der);
  return verified;
}

// RFC 7515 appendix A.3: the key's coordinates and private part.
inline constexpr std::array<unsigned char, 32> rfc7515_x = {
    127, 205, 206, 39,  112, 246, 196, 93, 65,  131, 203, 238, 111, 219, 75,  123,
    88,  7,   51,  53,  123, 233, 239, 19, 186, 207, 110, 60,  123, 209, 84,  69};
inline constexpr std::array<unsigned char, 32> rfc7515_y = {
    199, 241, 68,  205, 27, 189, 155, 126, 135, 44,  223, 237, 185, 238, 185, 244,
    179, 105, 93,  110, 169, 11, 36,  173, 138, 70,  35,  40,  133, 136, 229, 173};
inline constexpr std::array<unsigned char, 32> rfc7515_d = {
    142, 155, 16,  158, 113, 144, 152, 191, 152, 4,  135, 223, 31, 93,  119, 233,
    203, 41,  96,  110, 190, 210, 38,  59,  95,  87, 194, 19,  223, 132, 244, 178};

inline Key rfc7515_key() {
  std::array<unsigned char, 65> point{0x04};
  std::copy(rfc7515_x.begin(), rfc7515_x.end(), point.begin() + 1);
  std::copy(rfc7515_y.begin(), rfc7515_y.end(), point.begin() + 33);
  BIGNUM* d = BN_bin2bn(rfc7515_d.data(), rfc7515_d.size(), nullptr);
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, d);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  const bool made = EVP_PKEY_fromdata_init(context) == 1 &&
                    EVP_PKEY_fromdata(context, &key, EVP_PKEY_KEYPAIR, params) == 1;
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(d);
  if (!made) throw std::runtime_error("cannot make the RFC 7515 key");
  return Key(key);
}

}  // namespace larch::acme::testing
