#include "framework/templates/functions/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace larch::templates {
namespace {

using core::Value;

struct SubstrCase {
  const char* text;
  std::int64_t start;
  std::int64_t length;
  const char* expected;
};

TEST(Substring, CountsCodePointsAndWrapsTheStart) {
  constexpr auto huge = std::numeric_limits<std::int64_t>::max();
  const SubstrCase cases[] = {
      {"hello", 7, 2, "ll"},   // 7 modulo 5
      {"hello", 1, 3, "ell"},
      {"hello", -3, 2, "he"},  // a negative start counts as 0
      {"hello", 5, 1, ""},     // the end itself is no wrap
      {"hello", 10, 2, "he"},
      {"hello", 3, 100, "lo"},
      {"hello", 1, huge, "ello"},
      {"hello", 2, 0, ""},
      {"h\xC3\xA9llo", 1, 2, "\xC3\xA9l"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 1, 1, "\xE2\x82\xAC"},
      {"", 0, 3, ""},
      {"", -1, 3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(substring(c.text, c.start, c.length), c.expected)
        << c.text << " " << c.start << " " << c.length;
  }
}

TEST(Substring, FailsForNegativeLengthAndStartBeyondEmptyText) {
  try {
    substring("hello", 2, -1);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "substr: end 1 is before start 2");
  }
  try {
    substring("", 3, 1);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "substr: start 3 is beyond the end of an empty text");
  }
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_space(" \t\n\v\f\r\xC2\xA0x y\xE3\x80\x80\xE2\x80\xA8"), "x y");
  EXPECT_EQ(trim_space("\xC2\x85 "), "");
  EXPECT_EQ(trim_space("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero width space is no space
  EXPECT_EQ(trim_space("a"), "a");
}

class NestedValue : public ::testing::Test {
 protected:
  Value data{core::Map{
      {"Website", "example.org"},
      {"Inner", core::Map{{"Deep", core::Map{{"x", 7}}}, {1, "one"}, {"Nil", Value()}}},
  }};

  Value get(std::initializer_list<Value> keys) {
    return nested_value(data, std::span<const Value>(keys.begin(), keys.size()));
  }
};

TEST_F(NestedValue, FollowsKeysThroughNestedMaps) {
  EXPECT_EQ(get({"Website"}), Value("example.org"));
  EXPECT_EQ(get({"Inner", "Deep", "x"}), Value(7));
  EXPECT_EQ(get({"Inner", 1}), Value("one"));
}

TEST_F(NestedValue, AbsentWhenAKeyIsMissingOrALevelIsNoMap) {
  EXPECT_TRUE(get({"Nope"}).is_nil());
  EXPECT_TRUE(get({"Inner", "1"}).is_nil());  // keys keep their kind
  EXPECT_TRUE(get({"Website", "x"}).is_nil());
  EXPECT_TRUE(get({"Inner", "Nil", "x"}).is_nil());
  EXPECT_TRUE(get({}).is_nil());
  const Value keys[] = {Value("a")};
  EXPECT_TRUE(nested_value(Value("text"), keys).is_nil());
}

TEST_F(NestedValue, FailsForAnArgumentWithoutValue) {
  const Value keys[] = {Value("a"), Value()};
  EXPECT_THROW(nested_value(Value(), std::span<const Value>(keys, 1)), std::runtime_error);
  try {
    nested_value(data, keys);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "map_get: key 2 has no value");
  }
}

}  // namespace
}  // namespace larch::templates
