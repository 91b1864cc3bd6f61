#pragma once
// Authenticated encryption of cookie contents: AES-256-GCM with a 96-bit
// nonce fresh from the random source for every sealing, under a key derived
// from a secret with HKDF-SHA-256, so that every process given the same
// secret opens what any of them sealed.

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace larch::sessions {

class CookieCipher {
 public:
  static constexpr std::size_t nonce_size = 12;
  static constexpr std::size_t tag_size = 16;
  static constexpr std::size_t overhead = nonce_size + tag_size;

  explicit CookieCipher(std::string_view secret);
  CookieCipher(const CookieCipher&) = delete;
  CookieCipher& operator=(const CookieCipher&) = delete;
  ~CookieCipher();

  // Appends nonce, ciphertext and tag of the plaintext to `out`; the
  // associated bytes are authenticated, not encrypted.
  void seal(std::string_view plaintext, std::string_view associated, std::string& out) const;
  // The plaintext of what seal made with the same key and associated bytes;
  // nullopt for anything else.
  std::optional<std::string> open(std::string_view sealed, std::string_view associated) const;

 private:
  struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const;
  };

  std::uint64_t id_;
  std::array<unsigned char, 32> key_{};
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher_;
};

}  // namespace larch::sessions
