#include "framework/fastcgi/name_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fastcgi_client.h"

namespace larch::fastcgi {
namespace {

using larch::testing::fcgi_pair;

TEST(NameValue, DecodesOneAndFourByteLengths) {
  const std::string long_value(200, 'v');
  const std::string huge_name(70000, 'n');
  const struct {
    const char* name;
    std::string stream;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"empty stream", "", {}},
      {"short lengths", fcgi_pair("A", "1") + fcgi_pair("BB", ""), {{"A", "1"}, {"BB", ""}}},
      {"a long value", fcgi_pair("V", long_value), {{"V", long_value}}},
      {"short lengths written long", fcgi_pair("K", "v", true), {{"K", "v"}}},
      {"a name over 65535 bytes", fcgi_pair(huge_name, "x"), {{huge_name, "x"}}},
      {"an empty name", fcgi_pair("", "value"), {{"", "value"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NameValue> decoded;
    ASSERT_TRUE(decode_pairs(c.stream, decoded));
    ASSERT_EQ(decoded.size(), c.pairs.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(decoded[i].name, c.pairs[i].first);
      EXPECT_EQ(decoded[i].value, c.pairs[i].second);
    }
  }
}

TEST(NameValue, RefusesLengthsThatRunPastTheStream) {
  const std::string good = fcgi_pair("NAME", "value");
  const std::string four_byte = fcgi_pair("N", std::string(300, 'x'));
  const std::string cases[] = {
      good.substr(0, 1),                 // the value's length missing
      good.substr(0, good.size() - 1),   // the value cut short
      four_byte.substr(0, 4),            // a four-byte length cut short
      std::string("\x01\x80\x00\x00", 4),
      std::string("\xff\xff\xff\xff\x00", 5),  // a name of 2 GiB
  };
  for (const std::string& stream : cases) {
    std::vector<NameValue> decoded;
    EXPECT_FALSE(decode_pairs(stream, decoded)) << ::testing::PrintToString(stream);
  }
}

TEST(NameValue, AppendedPairsDecodeAsWritten) {
  std::string stream;
  append_pair(stream, "FCGI_MAX_REQS", "100");
  append_pair(stream, std::string(127, 'a'), std::string(128, 'b'));
  EXPECT_EQ(stream.substr(0, 2), "\x0d\x03");
  // 127 fits one byte, 128 takes four with the top bit set.
  EXPECT_EQ(stream.substr(18, 5), std::string("\x7f\x80\x00\x00\x80", 5));
  std::vector<NameValue> decoded;
  ASSERT_TRUE(decode_pairs(stream, decoded));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].value, "100");
  EXPECT_EQ(decoded[1].name, std::string(127, 'a'));
  EXPECT_EQ(decoded[1].value, std::string(128, 'b'));
}

}  // namespace
}  // namespace larch::fastcgi
