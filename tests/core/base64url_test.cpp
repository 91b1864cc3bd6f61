#include "framework/core/base64url.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::core {
namespace {

TEST(Base64urlTest, EncodesWithTheUrlAlphabetAndNoPadding) {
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
  };
  for (const auto& c : cases) {
    std::string text;
    append_base64url(text, c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(decode_base64url(text), c.bytes) << c.text;
  }
}

TEST(Base64urlTest, EveryByteStringRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<char>(i));
    std::string text;
    append_base64url(text, bytes);
    EXPECT_EQ(decode_base64url(text), bytes) << i;
  }
}

TEST(Base64urlTest, RefusesTextsThatNoEncodingGives) {
  // Padding, a dangling character, the other alphabet's characters, white
  // space, and last characters whose unused bits are set ("Zm8" is "fo").
  for (const char* text : {"Zg==", "Z", "Zm9vY", "Zm+v", "Zm/v", "Zm9v\n", "Zh", "Zm9", "Zm-"}) {
    EXPECT_FALSE(decode_base64url(text)) << text;
  }
}

}  // namespace
}  // namespace larch::core
