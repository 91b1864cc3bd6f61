#include "framework/core/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::core {
namespace {

TEST(Base64, EncodesTheVectorsOfRfc4648) {
  const struct {
    std::string_view bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // High bits and the last two letters of the alphabet.
      {std::string_view("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64(c.bytes), c.text) << c.bytes;
}

TEST(Base64, AppendsAfterWhatTheTextHolds) {
  std::string text = "Basic ";
  append_base64(text, "fo");
  append_base64url(text, "\xfb\xff");
  EXPECT_EQ(text, "Basic Zm8=-_8");
}

TEST(Base64url, EncodesWithTheUrlAlphabetAndNoPadding) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"\xfb\xff", "-_8"},
      {std::string("\0\0\0", 3), "AAAA"},
      // The JOSE example of RFC 7515, appendix A.3.
      {R"({"alg":"ES256"})", "eyJhbGciOiJFUzI1NiJ9"},
  };
  for (const auto& c : cases) {
    std::string text;
    append_base64url(text, c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(base64url(c.bytes), c.text);
    EXPECT_EQ(decode_base64url(text), c.bytes) << c.text;
  }
}

TEST(Base64url, EveryByteStringRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<char>(i));
    std::string text;
    append_base64url(text, bytes);
    EXPECT_EQ(decode_base64url(text), bytes) << i;
  }
}

TEST(Base64url, RefusesTextsThatNoEncodingGives) {
  // Padding, a dangling character, the other alphabet's characters, white
  // space, and last characters whose unused bits are set ("Zm8" is "fo").
  for (const char* text : {"Zg==", "Z", "Zm9vY", "Zm+v", "Zm/v", "Zm9v\n", "Zh", "Zm9", "Zm-"}) {
    EXPECT_FALSE(decode_base64url(text)) << text;
  }
}

}  // namespace
}  // namespace larch::core
