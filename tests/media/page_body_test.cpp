#include "framework/media/page_body.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/media/inflate.h"

namespace larch::media {
namespace {

using testing_support::Framing;
using testing_support::inflate_stream;
using testing_support::sample_text;

TEST(PageBody, CompressesFromTheMinimumLengthOn) {
  const CompressionSettings defaults;
  const std::string twenty(20, 'a');
  const std::string nineteen(19, 'a');
  std::string buffer;

  const PageBody at_minimum = compress_page_body("gzip", twenty, buffer, defaults);
  EXPECT_EQ(at_minimum.content_encoding, "gzip");
  EXPECT_EQ(at_minimum.bytes.data(), buffer.data());
  EXPECT_EQ(inflate_stream(at_minimum.bytes, Framing::gzip), twenty);

  const PageBody below = compress_page_body("gzip", nineteen, buffer, defaults);
  EXPECT_EQ(below.content_encoding, "");
  EXPECT_EQ(below.bytes.data(), nineteen.data());
  EXPECT_EQ(below.bytes.size(), 19u);
}

TEST(PageBody, MinimumLengthComesFromTheSettings) {
  CompressionSettings settings;
  settings.min_length = 0;
  std::string buffer;
  const PageBody empty = compress_page_body("deflate", "", buffer, settings);
  EXPECT_EQ(empty.content_encoding, "deflate");
  EXPECT_EQ(inflate_stream(empty.bytes, Framing::zlib), "");

  settings.min_length = 1000;
  const std::string body = sample_text(999);
  EXPECT_EQ(compress_page_body("deflate", body, buffer, settings).content_encoding, "");
}

TEST(PageBody, UsesTheNegotiatedCodingAtTheConfiguredLevel) {
  const std::string body = sample_text(20000);
  std::string buffer;
  const struct {
    const char* encoding;
    Framing framing;
  } codings[] = {{"gzip", Framing::gzip}, {"deflate", Framing::zlib}};
  for (const auto& c : codings) {
    CompressionSettings settings;
    settings.level = 0;
    const PageBody stored = compress_page_body(c.encoding, body, buffer, settings);
    EXPECT_EQ(stored.content_encoding, c.encoding);
    EXPECT_EQ(inflate_stream(stored.bytes, c.framing), body);
    // Level 0 stores the bytes; level 1 compresses them.
    EXPECT_GT(stored.bytes.size(), body.size());
    settings.level = 1;
    const PageBody fast = compress_page_body(c.encoding, body, buffer, settings);
    EXPECT_EQ(inflate_stream(fast.bytes, c.framing), body);
    EXPECT_LT(fast.bytes.size(), body.size() / 4);
  }
}

TEST(PageBody, NoOrUnknownEncodingSendsTheBodyUnchanged) {
  const CompressionSettings defaults;
  const std::string body = sample_text(500);
  std::string buffer = "untouched";
  for (const char* encoding : {"", "identity", "br", "GZIP"}) {
    const PageBody sent = compress_page_body(encoding, body, buffer, defaults);
    EXPECT_EQ(sent.content_encoding, "") << encoding;
    EXPECT_EQ(sent.bytes.data(), body.data()) << encoding;
    EXPECT_EQ(sent.bytes.size(), body.size()) << encoding;
  }
  EXPECT_EQ(buffer, "untouched");
}

}  // namespace
}  // namespace larch::media
