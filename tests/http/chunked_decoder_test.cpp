#include "framework/http/chunked_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::http {
namespace {

struct Decoded {
  std::string body;
  std::size_t consumed = 0;
  bool done = false;
  bool failed = false;
};

// Feeds `input` in pieces of `piece` bytes, taking at most `max_data`
// body bytes per step.
Decoded decode(std::string_view input, std::size_t piece, std::size_t max_data = 1 << 20) {
  ChunkedDecoder decoder;
  Decoded out;
  while (!decoder.done() && !decoder.failed() && out.consumed < input.size()) {
    const std::string_view available = input.substr(out.consumed, piece);
    const auto step = decoder.decode({available.data(), available.size()}, max_data);
    out.body.append(available.substr(step.data_offset, step.data_size));
    out.consumed += step.consumed;
  }
  out.done = decoder.done();
  out.failed = decoder.failed();
  return out;
}

TEST(ChunkedDecoder, DecodesBodiesAndStopsAtTheirEnd) {
  const struct {
    std::string input;
    std::string body;
  } cases[] = {
      {"0\r\n\r\n", ""},
      {"5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", "abc0123456789"},
      {"a;name=value;x\r\n0123456789\r\n0;last\r\n\r\n", "0123456789"},
      {"1 ;ext\r\nz\r\n0\r\n\r\n", "z"},
      {"2\r\nhi\r\n0\r\nTrailer: one\r\nOther: two\r\n\r\n", "hi"},
      {"000002\r\nhi\r\n0\r\n\r\n", "hi"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.input.size()}) {
      for (std::size_t max_data : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
        const std::string next_request = "GET / HTTP/1.1\r\n";
        const Decoded decoded = decode(c.input + next_request, piece, max_data);
        EXPECT_TRUE(decoded.done) << c.input << " piece " << piece;
        EXPECT_EQ(decoded.body, c.body) << c.input << " piece " << piece;
        EXPECT_EQ(decoded.consumed, c.input.size()) << c.input << " piece " << piece;
      }
    }
  }
}

TEST(ChunkedDecoder, RefusesLooseFraming) {
  const char* cases[] = {
      "\r\n",   // no size
      "x\r\n",  // not hexadecimal
      "-1\r\n",
      "5\nhello\r\n0\r\n\r\n",     // bare LF after the size
      "5\r\nhello\n0\r\n\r\n",     // bare LF after the data
      "5\r\nhelloX\r\n0\r\n\r\n",  // data longer than its size
      "5\rnhello",
      "1000000000000000\r\n",  // too large for a count
      "1;ext\x01\r\nz\r\n0\r\n\r\n",
      "1 garbage\r\nz\r\n0\r\n\r\n",  // after blanks only an extension
      "0\r\nBad\x01Trailer\r\n\r\n",
      "0\r\nTrailer\r\r\n",
  };
  for (const char* input : cases) {
    EXPECT_TRUE(decode(input, 1 << 20).failed) << input;
    EXPECT_TRUE(decode(input, 1).failed) << input;
  }
}

TEST(ChunkedDecoder, WaitsForMoreOnAnIncompleteBody) {
  const Decoded decoded = decode("5\r\nhel", 100);
  EXPECT_FALSE(decoded.done);
  EXPECT_FALSE(decoded.failed);
  EXPECT_EQ(decoded.body, "hel");
}

}  // namespace
}  // namespace larch::http
