#include "framework/sessions/session_id.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace larch::sessions {
namespace {

TEST(SessionIdTest, NewIdsArePrefixAndLowerCaseHexOfTheRandomBytes) {
  for (std::size_t bytes : {16u, 24u, 64u}) {
    const IdFormat format("app-", bytes);
    const std::string id = format.new_id();
    ASSERT_EQ(id.size(), 4 + 2 * bytes);
    EXPECT_TRUE(id.starts_with("app-"));
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos) << id;
    EXPECT_TRUE(format.accepts(id));
  }
}

TEST(SessionIdTest, NewIdsDoNotRepeat) {
  const IdFormat format("", 16);
  std::set<std::string> seen;
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(seen.insert(format.new_id()).second);
}

TEST(SessionIdTest, AcceptsNothingButTheExactForm) {
  const IdFormat format("p_", 16);
  const std::string good = "p_" + std::string(32, 'a');
  ASSERT_TRUE(format.accepts(good));
  const std::string refused[] = {
      "",
      std::string(32, 'a'),                      // no prefix
      "q_" + std::string(32, 'a'),               // another prefix
      "p_" + std::string(31, 'a'),               // one digit short
      "p_" + std::string(33, 'a'),               // one digit over
      "p_" + std::string(31, 'a') + "A",         // upper case
      "p_" + std::string(31, 'a') + "g",         // not a digit
      "p_" + std::string(31, 'a') + '\0',        // NUL
      "p_" + std::string(30, 'a') + "\xc3\xa9",  // non-ASCII
      "p_../../" + std::string(26, 'a'),
      "p_" + std::string(5000, 'a'),
  };
  for (const std::string& id : refused) EXPECT_FALSE(format.accepts(id)) << id.substr(0, 40);
}

TEST(SessionIdTest, FormatsOutsideTheBoundsCannotBeMade) {
  EXPECT_THROW(IdFormat("", 15), std::invalid_argument);
  EXPECT_THROW(IdFormat("", 65), std::invalid_argument);
  EXPECT_THROW(IdFormat("a/b", 16), std::invalid_argument);
  EXPECT_THROW(IdFormat(std::string(65, 'a'), 16), std::invalid_argument);
}

}  // namespace
}  // namespace larch::sessions
