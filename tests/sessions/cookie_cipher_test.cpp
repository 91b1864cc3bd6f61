#include "framework/sessions/cookie_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::sessions {
namespace {

const std::string secret(40, 's');

std::string sealed(const CookieCipher& cipher, std::string_view plaintext,
                   std::string_view associated) {
  std::string out;
  cipher.seal(plaintext, associated, out);
  return out;
}

TEST(CookieCipherTest, EverySealingTakesAFreshNonce) {
  const CookieCipher cipher(secret);
  const std::string first = sealed(cipher, "same text", "ad");
  const std::string second = sealed(cipher, "same text", "ad");
  EXPECT_EQ(first.size(), std::string("same text").size() + CookieCipher::overhead);
  EXPECT_NE(first.substr(0, CookieCipher::nonce_size), second.substr(0, CookieCipher::nonce_size));
  EXPECT_NE(first, second);
  EXPECT_EQ(cipher.open(first, "ad"), "same text");
  EXPECT_EQ(cipher.open(second, "ad"), "same text");
}

TEST(CookieCipherTest, OpensOnlyWithTheSameSecretAndAssociatedBytes) {
  const CookieCipher cipher(secret);
  const std::string box = sealed(cipher, "text", "name");
  EXPECT_EQ(CookieCipher(secret).open(box, "name"), "text");  // another process, same secret
  EXPECT_FALSE(CookieCipher(secret + "x").open(box, "name"));
  EXPECT_FALSE(cipher.open(box, "other"));
  EXPECT_FALSE(cipher.open(box.substr(0, CookieCipher::overhead - 1), "name"));
}

}  // namespace
}  // namespace larch::sessions
