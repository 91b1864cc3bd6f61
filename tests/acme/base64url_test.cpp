#include "framework/acme/base64url.h"

#include <gtest/gtest.h>

#include <array>

namespace larch::acme {
namespace {

TEST(Base64UrlTest, EncodesWithTheUrlAlphabetAndNoPadding) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // RFC 4648 section 10, without its padding, and the JOSE examples of RFC 7515 A.3.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      {R"({"alg":"ES256"})", "eyJhbGciOiJFUzI1NiJ9"},
      {"{\"iss\":\"joe\",\r\n \"exp\":1300819380,\r\n \"http://example.com/is_root\":true}",
       "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0"
       "cnVlfQ"},
  };
  for (const Case& test : cases) EXPECT_EQ(base64url(test.bytes), test.text) << test.bytes;
}

TEST(Base64UrlTest, TheTwoLastLettersAreDashAndUnderscore) {
  const std::array<unsigned char, 3> bytes = {0xfb, 0xef, 0xff};
  EXPECT_EQ(base64url(bytes), "--__");
}

}  // namespace
}  // namespace larch::acme
