#include "framework/media/compressor_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/media/inflate.h"

namespace larch::media {
namespace {

using testing_support::Framing;
using testing_support::inflate_stream;
using testing_support::sample_text;

TEST(CompressorPool, ReusedCompressorStartsAFreshStream) {
  const std::string text = sample_text(5000);
  Compressor* first = nullptr;
  {
    CompressorLease lease(Coding::gzip, 6);
    first = &*lease;
    // Abandon a stream half-way: the next user must not continue it.
    std::span<const char> input(text.data(), 1000);
    char out[64];
    lease->compress(input, out, false);
  }
  CompressorLease again(Coding::gzip, 6);
  EXPECT_EQ(&*again, first);
  std::string stream;
  again->compress_whole(text, stream);
  EXPECT_EQ(inflate_stream(stream, Framing::gzip), text);
}

TEST(CompressorPool, KeepsCompressorsApartByCodingAndLevel) {
  const std::string text = sample_text(3000);
  for (const Coding coding : {Coding::gzip, Coding::deflate}) {
    for (int level = 0; level <= 9; ++level) {
      CompressorLease lease(coding, level);
      EXPECT_EQ(lease->coding(), coding);
      EXPECT_EQ(lease->level(), level);
    }
  }
  CompressorLease gzip(Coding::gzip, 1);
  CompressorLease deflate(Coding::deflate, 1);
  std::string gzip_stream;
  std::string deflate_stream;
  gzip->compress_whole(text, gzip_stream);
  deflate->compress_whole(text, deflate_stream);
  EXPECT_EQ(inflate_stream(gzip_stream, Framing::gzip), text);
  EXPECT_EQ(inflate_stream(deflate_stream, Framing::zlib), text);
}

TEST(CompressorPool, NestedLeasesGetDistinctCompressors) {
  CompressorLease outer(Coding::deflate, 1);
  CompressorLease inner(Coding::deflate, 1);
  EXPECT_NE(&*outer, &*inner);
}

TEST(CompressorPool, RefusesIdentityAndLevelsOutsideZeroToNine) {
  EXPECT_THROW(CompressorLease(Coding::gzip, 10), std::invalid_argument);
  EXPECT_THROW(CompressorLease(Coding::deflate, -1), std::invalid_argument);
  EXPECT_THROW(CompressorLease(Coding::identity, 1), std::invalid_argument);
}

TEST(Compressor, CompressWholeOfEmptyInputIsAValidEmptyStream) {
  CompressorLease lease(Coding::gzip, 9);
  std::string stream = "stale";
  lease->compress_whole("", stream);
  EXPECT_EQ(inflate_stream(stream, Framing::gzip), "");
}

}  // namespace
}  // namespace larch::media
