#include "framework/sessions/cookie_cipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "framework/sessions/session_id.h"

namespace larch::sessions {
namespace {

// Names the key's one use, so the same secret elsewhere yields another key.
constexpr std::string_view key_info = "larch session cookie AES-256-GCM";

struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
  void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

[[noreturn]] void crypto_failed(std::string_view what) {
  throw std::runtime_error("session: " + std::string(what) + " failed in OpenSSL");
}

// Tells ciphers apart for the contexts below, which outlive them.
std::atomic<std::uint64_t> next_cipher_id{1};

// The calling thread's two cipher contexts, reused for every cookie: each
// keeps the key schedule of the cipher that used it last, so that a request
// sets only the nonce, allocates nothing and takes no lock.
struct ThreadContexts {
  struct Keyed {
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context{EVP_CIPHER_CTX_new()};
    std::uint64_t cipher_id = 0;  // whose key it holds; 0 for none
  };
  Keyed seal;
  Keyed open;
};

ThreadContexts& thread_contexts() {
  thread_local ThreadContexts contexts;
  if (!contexts.seal.context || !contexts.open.context) crypto_failed("making a cipher context");
  return contexts;
}

// Starts an operation under the nonce, giving the key only when the context
// does not hold it yet.
template <typename Init>
bool begin_operation(ThreadContexts::Keyed& keyed, std::uint64_t cipher_id, Init init,
                     const EVP_CIPHER* cipher, const unsigned char* key,
                     const unsigned char* nonce) {
  if (keyed.cipher_id == cipher_id)
    return init(keyed.context.get(), nullptr, nullptr, nonce, nullptr) == 1;
  keyed.cipher_id = 0;
  if (init(keyed.context.get(), cipher, key, nonce, nullptr) != 1) return false;
  keyed.cipher_id = cipher_id;
  return true;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

void CookieCipher::CipherFree::operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }

CookieCipher::CookieCipher(std::string_view secret)
    : id_(next_cipher_id.fetch_add(1)), cipher_(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)) {
  if (!cipher_) crypto_failed("fetching AES-256-GCM");
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) crypto_failed("fetching HKDF");
  std::unique_ptr<EVP_KDF_CTX, KdfFree> context(EVP_KDF_CTX_new(kdf.get()));
  if (!context) crypto_failed("making an HKDF context");
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()),
                                        secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(key_info.data()),
                                        key_info.size()),
      OSSL_PARAM_construct_end(),
  };
  if (EVP_KDF_derive(context.get(), key_.data(), key_.size(), params) != 1) {
    crypto_failed("deriving the cookie key");
  }
}

CookieCipher::~CookieCipher() { OPENSSL_cleanse(key_.data(), key_.size()); }

void CookieCipher::seal(std::string_view plaintext, std::string_view associated,
                        std::string& out) const {
  std::array<unsigned char, nonce_size> nonce;
  fill_random(nonce);
  const std::size_t start = out.size();
  out.resize(start + nonce_size + plaintext.size() + tag_size);
  auto* at = reinterpret_cast<unsigned char*>(out.data() + start);
  std::copy(nonce.begin(), nonce.end(), at);
  unsigned char* cipher_text = at + nonce_size;
  ThreadContexts::Keyed& keyed = thread_contexts().seal;
  EVP_CIPHER_CTX* context = keyed.context.get();
  int size = 0;
  int final_size = 0;
  if (!begin_operation(keyed, id_, EVP_EncryptInit_ex2, cipher_.get(), key_.data(), nonce.data()) ||
      EVP_EncryptUpdate(context, nullptr, &size, bytes_of(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_EncryptUpdate(context, cipher_text, &size, bytes_of(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(context, cipher_text + size, &final_size) != 1 ||
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size),
                          cipher_text + plaintext.size()) != 1) {
    crypto_failed("sealing a cookie");
  }
}

std::optional<std::string> CookieCipher::open(std::string_view sealed,
                                              std::string_view associated) const {
  if (sealed.size() < overhead) return std::nullopt;
  const unsigned char* nonce = bytes_of(sealed);
  const std::string_view cipher_text = sealed.substr(nonce_size, sealed.size() - overhead);
  std::array<unsigned char, tag_size> tag;
  std::copy_n(nonce + sealed.size() - tag_size, tag_size, tag.begin());
  std::string plaintext(cipher_text.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  ThreadContexts::Keyed& keyed = thread_contexts().open;
  EVP_CIPHER_CTX* context = keyed.context.get();
  int size = 0;
  int final_size = 0;
  if (!begin_operation(keyed, id_, EVP_DecryptInit_ex2, cipher_.get(), key_.data(), nonce) ||
      EVP_DecryptUpdate(context, nullptr, &size, bytes_of(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_DecryptUpdate(context, out, &size, bytes_of(cipher_text),
                        static_cast<int>(cipher_text.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag.data()) !=
          1 ||
      EVP_DecryptFinal_ex(context, out + size, &final_size) != 1) {
    return std::nullopt;
  }
  return plaintext;
}

}  // namespace larch::sessions
