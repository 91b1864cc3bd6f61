#include "framework/media/encoder.h"

#include <gtest/gtest.h>

namespace larch::media {
namespace {

TEST(EncoderTable, MatchesTokensByteForByte) {
  const struct {
    const char* token;
    const char* content_encoding;
  } known[] = {
      {"gzip", "gzip"},
      {"*", "gzip"},
      {"deflate", "deflate"},
      {"identity", ""},
  };
  for (const auto& k : known) {
    const Encoder* encoder = find_encoder(k.token);
    ASSERT_NE(encoder, nullptr) << k.token;
    EXPECT_EQ(content_encoding(encoder->coding), k.content_encoding) << k.token;
  }
  for (const char* unknown : {"GZIP", "Deflate", "gzip ", "br", "x-gzip", ""}) {
    EXPECT_EQ(find_encoder(unknown), nullptr) << unknown;
  }
}

}  // namespace
}  // namespace larch::media
