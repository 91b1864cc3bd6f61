#include "framework/core/base64.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace larch::core
