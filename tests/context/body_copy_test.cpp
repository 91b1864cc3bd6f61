#include "framework/context/body_copy.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "tests/context/test_body.h"

namespace larch::context {
namespace {

using testing::read_to_end;
using testing::run;
using testing::StringReader;

// A gzip member; with Z_SYNC_FLUSH in place of Z_FINISH, the member stops
// after `data` at a byte boundary, unfinished.
std::string gzip(std::string_view data, int flush = Z_FINISH) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Bytes that barely compress.
std::string noise(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

std::string text_of(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
  text.resize(size);
  return text;
}

struct Copied {
  bool replaced;
  std::string copy;
};

Copied copy(std::string body, bool is_gzip, std::int64_t max_memory, std::size_t piece = 100) {
  StringReader reader(std::move(body), piece);
  std::string out = "stale";
  const bool replaced = run(copy_request_body(reader, is_gzip, max_memory, out));
  return {replaced, out};
}

TEST(CopyRequestBody, ReadsAtMostMaxMemoryBytesOfAPlainBody) {
  struct Case {
    std::size_t body;
    std::int64_t max_memory;
    std::size_t copied;
  };
  for (const Case& c : {Case{0, 10, 0}, Case{10, 10, 10}, Case{11, 10, 10},
                        Case{200000, 100000, 100000}, Case{5, 0, 0}, Case{5, -1, 0}}) {
    const std::string body = text_of(c.body);
    const Copied result = copy(body, false, c.max_memory, 777);
    EXPECT_TRUE(result.replaced);
    EXPECT_EQ(result.copy, body.substr(0, c.copied)) << c.body << " over " << c.max_memory;
  }
}

TEST(CopyRequestBody, KeepsWhatWasReadBeforeAReadError) {
  StringReader reader(text_of(1000), 100);
  reader.fail_after(300);
  std::string out;
  EXPECT_TRUE(run(copy_request_body(reader, false, 1000, out)));
  EXPECT_EQ(out, text_of(300));
}

TEST(CopyRequestBody, DecompressesAGzipBody) {
  const std::string text = text_of(300000);
  for (std::size_t piece : {1ul, 10ul, 4096ul, 1ul << 20}) {
    const std::string body = gzip(piece == 1 ? text.substr(0, 3000) : text);
    const Copied result = copy(body, true, 1 << 20, piece);
    EXPECT_TRUE(result.replaced);
    EXPECT_EQ(result.copy, piece == 1 ? text.substr(0, 3000) : text) << piece;
  }
}

TEST(CopyRequestBody, DecompressesEveryMemberOfAMultiMemberBody) {
  const Copied result = copy(gzip("first ") + gzip("second"), true, 1000);
  EXPECT_TRUE(result.replaced);
  EXPECT_EQ(result.copy, "first second");
}

TEST(CopyRequestBody, KeepsWhatWasDecompressedBeforeAnErrorPartWay) {
  const std::string text = text_of(100000);
  const std::string body = gzip(text);

  const Copied truncated = copy(body.substr(0, body.size() / 2), true, 1 << 20);
  EXPECT_TRUE(truncated.replaced);
  EXPECT_FALSE(truncated.copy.empty());
  EXPECT_LT(truncated.copy.size(), text.size());
  EXPECT_EQ(truncated.copy, text.substr(0, truncated.copy.size()));

  // A final block of the reserved type 3 is a data error right after `text`.
  const Copied damaged = copy(gzip(text, Z_SYNC_FLUSH) + "\x07", true, 1 << 20);
  EXPECT_TRUE(damaged.replaced);
  EXPECT_EQ(damaged.copy, text);

  const Copied trailing = copy(gzip("good") + "garbage after", true, 1000);
  EXPECT_TRUE(trailing.replaced);
  EXPECT_EQ(trailing.copy, "good");
}

TEST(CopyRequestBody, LeavesTheCopyEmptyWithoutAWholeValidGzipHeader) {
  const std::string valid = gzip("hello");
  std::string bad_method = valid;
  bad_method[2] = 7;
  for (const std::string& body :
       {std::string(), std::string("plain text, not gzip"), valid.substr(0, 5), bad_method}) {
    const Copied result = copy(body, true, 1000);
    EXPECT_FALSE(result.replaced) << body.size();
    EXPECT_EQ(result.copy, "");
  }
}

TEST(CopyRequestBody, BoundsTheCompressedInputAndTheDecompressedCopyByMaxMemory) {
  // Highly compressible: 1 MiB of zeros is about 1 KiB compressed.
  const std::string bomb = gzip(std::string(1 << 20, '\0'));
  const Copied capped = copy(bomb, true, 4096);
  EXPECT_TRUE(capped.replaced);
  EXPECT_EQ(capped.copy, std::string(4096, '\0'));

  // Only the first 2000 compressed bytes are read.
  const std::string text = noise(200000);
  const std::string body = gzip(text);
  ASSERT_GT(body.size(), 2000u);
  StringReader reader(body, 100);
  std::string out;
  EXPECT_TRUE(run(copy_request_body(reader, true, 2000, out)));
  EXPECT_EQ(reader.consumed(), 2000u);
  EXPECT_LE(out.size(), 2000u);
  EXPECT_EQ(out, text.substr(0, out.size()));
}

TEST(StringBody, ReadsTheBytesInPiecesThenEnds) {
  const std::string bytes = "0123456789";
  StringBody body;
  body.reset(bytes);
  EXPECT_EQ(run(read_to_end(body, 3)), bytes);
  body.reset("again");
  EXPECT_EQ(run(read_to_end(body, 100)), "again");
}

}  // namespace
}  // namespace larch::context
