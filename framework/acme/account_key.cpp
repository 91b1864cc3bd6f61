#include "framework/acme/account_key.h"

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>

#include <array>
#include <stdexcept>

#include "framework/acme/ec_key.h"
#include "framework/acme/jwk_thumbprint.h"
#include "framework/core/base64.h"

namespace larch::acme {
namespace {

constexpr std::size_t coordinate_size = 32;

nlohmann::json public_jwk(EVP_PKEY* key) {
  // The uncompressed point: 0x04, then x, then y.
  std::array<unsigned char, 1 + 2 * coordinate_size> point{};
  std::size_t size = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(),
                                      &size) != 1 ||
      size != point.size() || point[0] != 0x04) {
    throw std::runtime_error("acme: the account key is not an uncompressed P-256 point");
  }
  const std::span<const unsigned char> coordinates = std::span(point).subspan(1);
  return {{"crv", "P-256"},
          {"kty", "EC"},
          {"x", core::base64url(coordinates.first(coordinate_size))},
          {"y", core::base64url(coordinates.last(coordinate_size))}};
}

}  // namespace

AccountKey::AccountKey(Key key)
    : key_(std::move(key)), jwk_(public_jwk(key_.get())), thumbprint_(jwk_thumbprint(jwk_)) {}

AccountKey AccountKey::generate() { return AccountKey(generate_p256_key()); }

std::optional<AccountKey> AccountKey::from_pem(std::string_view pem) {
  std::optional<Key> key = read_p256_key(pem);
  if (!key) return std::nullopt;
  return AccountKey(std::move(*key));
}

std::string AccountKey::pem() const { return private_key_pem(key_.get()); }

std::string AccountKey::key_authorization(std::string_view token) const {
  std::string text(token);
  text += '.';
  text += thumbprint_;
  return text;
}

std::string AccountKey::sign(std::string_view input) const {
  using Context = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
  using Signature = std::unique_ptr<ECDSA_SIG, OpenSslFree<ECDSA_SIG_free>>;
  const Context context(EVP_MD_CTX_new());
  std::array<unsigned char, 80> der{};  // an ECDSA P-256 signature in DER is at most 72 octets
  std::size_t der_size = der.size();
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), der.data(), &der_size,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    throw std::runtime_error("acme: signing failed");
  }
  // JWS wants the two integers at fixed width, not the DER sequence.
  const unsigned char* cursor = der.data();
  const Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der_size)));
  std::string raw(2 * coordinate_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(raw.data());
  if (!signature ||
      BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), out, coordinate_size) < 0 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), out + coordinate_size, coordinate_size) <
          0) {
    throw std::runtime_error("acme: signing failed");
  }
  return raw;
}

}  // namespace larch::acme
