#include "framework/sessions/session_data_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::sessions {
namespace {

std::string encoded(const SessionData& data) {
  std::string out;
  encode_session_data(data, out);
  return out;
}

TEST(SessionDataCodecTest, AnyTextsRoundTrip) {
  const SessionData cases[] = {
      {},
      {{"", ""}},
      {{"user", "ada"}, {"cart", std::string("\0\xff\n;=", 5)}},
      {{"long", std::string(300, 'x')}, {std::string(200, 'k'), "v"}},
  };
  for (const SessionData& data : cases) EXPECT_EQ(decode_session_data(encoded(data)), data);
}

TEST(SessionDataCodecTest, RefusesWhatIsNotOneWholeEncoding) {
  const std::string good = encoded({{"a", "1"}, {"b", "22"}});
  EXPECT_TRUE(decode_session_data(good));
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(decode_session_data(good.substr(0, size))) << size;
  }
  EXPECT_FALSE(decode_session_data(good + "x"));
  const char repeated_key[] =
      "\x02\x01"
      "a\x01"
      "1\x01"
      "a\x01"
      "2";
  EXPECT_FALSE(decode_session_data(std::string(repeated_key, sizeof repeated_key - 1)));
  // A count far beyond the bytes that follow, and a number that never ends.
  EXPECT_FALSE(decode_session_data("\xff\xff\xff\xff\x0f"));
  EXPECT_FALSE(decode_session_data(std::string(12, '\x80')));
}

}  // namespace
}  // namespace larch::sessions
