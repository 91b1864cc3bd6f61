#include "framework/media/encoding_negotiation.h"

#include <gtest/gtest.h>

namespace larch::media {
namespace {

struct NegotiationCase {
  const char* accept_encoding;
  const char* encoding;
};

void PrintTo(const NegotiationCase& c, std::ostream* out) {
  *out << '"' << c.accept_encoding << '"';
}

class NegotiationTest : public testing::TestWithParam<NegotiationCase> {};

TEST_P(NegotiationTest, GivesTheCodingOfTheDecidingItem) {
  const CompressionSettings defaults;
  EXPECT_EQ(negotiate_encoding("GET", GetParam().accept_encoding, defaults), GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(DocumentedExamples, NegotiationTest,
                         testing::Values(NegotiationCase{"gzip, deflate, br", "gzip"},
                                         NegotiationCase{"br;q=1.0, gzip;q=0.8, *;q=0.1", "gzip"},
                                         NegotiationCase{"deflate;q=0.5, gzip;q=0.5", "deflate"},
                                         NegotiationCase{"deflate;q=0.9, gzip", "gzip"},
                                         NegotiationCase{"identity, gzip", ""},
                                         NegotiationCase{"identity;q=0.9, gzip;q=0.5", ""},
                                         NegotiationCase{"gzip;q=0", ""},
                                         NegotiationCase{"gzip; q=0.8", ""},
                                         NegotiationCase{"GZIP", ""},
                                         NegotiationCase{"*", "gzip"}));

INSTANTIATE_TEST_SUITE_P(
    Items, NegotiationTest,
    testing::Values(NegotiationCase{"", ""}, NegotiationCase{"deflate", "deflate"},
                    NegotiationCase{"  deflate\t ", "deflate"},
                    NegotiationCase{",, ,deflate", "deflate"}, NegotiationCase{"br, compress", ""},
                    // Only the item is trimmed: a blank before ";" spoils the token.
                    NegotiationCase{"gzip ;q=0.9, deflate;q=0.1", "deflate"},
                    NegotiationCase{"br, identity", ""},
                    NegotiationCase{"gzip;q=0.5, identity", ""}, NegotiationCase{"*;q=0.3", "gzip"},
                    // An unweighted item ends the search, even after a heavier one.
                    NegotiationCase{"deflate;q=1, identity", ""}));

INSTANTIATE_TEST_SUITE_P(
    Weights, NegotiationTest,
    testing::Values(NegotiationCase{"gzip;q=0.2, deflate;q=0.7", "deflate"},
                    NegotiationCase{"gzip;q=0.7, deflate;q=0.2", "gzip"},
                    NegotiationCase{"deflate;0.4, gzip;q=0.3", "deflate"},
                    NegotiationCase{"gzip;q=2, deflate;q=1", "gzip"},
                    NegotiationCase{"gzip;q=-1", ""}, NegotiationCase{"gzip;q=", ""},
                    NegotiationCase{"gzip;q=abc, deflate;q=0.001", "deflate"},
                    NegotiationCase{"gzip;q=0.5 , deflate;q=0.4", "gzip"},
                    NegotiationCase{"gzip;q=+0.5", "gzip"}, NegotiationCase{"gzip;q=+-0.5", ""},
                    NegotiationCase{"gzip;q=--1", ""},
                    NegotiationCase{"gzip;q=1e-1, deflate;q=0.09", "gzip"},
                    NegotiationCase{"gzip;q=1e999", ""}, NegotiationCase{"gzip;q=0x1p-1", ""},
                    // Every "q=" goes, wherever it stands.
                    NegotiationCase{"gzip;0.q=5", "gzip"}, NegotiationCase{"gzip;q=q=0.5", "gzip"},
                    NegotiationCase{"gzip;Q=0.5", ""},
                    NegotiationCase{"deflate;q=0.5;level=1, gzip;q=0.1", "gzip"},
                    NegotiationCase{"gzip;q=0.5;x, deflate;q=0.5;y", ""},
                    // A weight long enough to need the heap reads like a short one.
                    NegotiationCase{"deflate;q=0.5000000000000000000000000000000"
                                    "000000000000000000000000000000000000000001",
                                    "deflate"}));

TEST(Negotiation, OnlyTheConfiguredMethodsTakePart) {
  const CompressionSettings defaults;
  EXPECT_EQ(negotiate_encoding("GET", "gzip", defaults), "gzip");
  EXPECT_EQ(negotiate_encoding("POST", "gzip", defaults), "");
  EXPECT_EQ(negotiate_encoding("HEAD", "gzip", defaults), "");

  CompressionSettings get_and_post;
  get_and_post.methods = {"GET", "POST"};
  EXPECT_EQ(negotiate_encoding("GET", "gzip", get_and_post), "gzip");
  EXPECT_EQ(negotiate_encoding("POST", "deflate", get_and_post), "deflate");
  EXPECT_EQ(negotiate_encoding("PUT", "gzip", get_and_post), "");
}

}  // namespace
}  // namespace larch::media
