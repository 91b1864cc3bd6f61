/*
 * Checks that a header container matches names whatever their case, hands them back in canonical
 * form, keeps fields in the order they were added and holds on to its memory across a clear. Each
 * test builds its own Header, so none depends on another.
 */
#include "framework/http/header.h"

#include <gtest/gtest.h>

namespace larch::http {
namespace {

TEST(Header, KeepsSeveralValuesInOrderUnderCanonicalNames) {
  Header header;
  header.add("set-cookie", "a=1");
  header.add("Content-Type", "text/plain");
  header.add("SET-COOKIE", "b=2");
  EXPECT_EQ(header.size(), 3u);
  EXPECT_EQ(header.get("Set-Cookie"), "a=1");
  EXPECT_EQ(header.values("set-cookie"), (std::vector<std::string_view>{"a=1", "b=2"}));
  std::vector<std::string> names;
  for (const auto& field : header) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Set-Cookie", "Content-Type", "Set-Cookie"}));
  // An absent name reads as an empty string, so has() is what tells it from a field with an empty
  // value.
  EXPECT_EQ(header.get("missing"), "");
  EXPECT_FALSE(header.has("missing"));
}

TEST(Header, SetReplacesEveryValueAndRemoveKeepsTheOthersInOrder) {
  Header header;
  header.add("A", "1");
  header.add("B", "2");
  header.add("a", "3");
  header.add("C", "4");
  // Both A=1 and a=3 go, and the new value is appended instead of taking the first one's place,
  // hence B=2, C=4, A=5.
  header.set("a", "5");
  std::vector<std::string> seen;
  for (const auto& field : header) seen.push_back(field.name + "=" + field.value);
  EXPECT_EQ(seen, (std::vector<std::string>{"B=2", "C=4", "A=5"}));
  header.remove("b");
  seen.clear();
  for (const auto& field : header) seen.push_back(field.name + "=" + field.value);
  EXPECT_EQ(seen, (std::vector<std::string>{"C=4", "A=5"}));
}

TEST(Header, ClearedHeaderReusesItsStorage) {
  Header header;
  const std::string long_value(100, 'v');
  header.add("X-Long-Header-Name-Beyond-Small-Strings", long_value);
  const char* value_storage = header.begin()->value.data();
  header.clear();
  EXPECT_TRUE(header.empty());
  header.add("Another-Long-Header-Name-Beyond-Small", std::string(90, 'w'));
  // Both values are too long for the small-string buffer and 90 characters fit where 100 did, so
  // an equal address shows the string was refilled.
  EXPECT_EQ(header.begin()->value.data(), value_storage);
  EXPECT_EQ(header.get("another-long-header-name-beyond-small"), std::string(90, 'w'));
}

}  // namespace
}  // namespace larch::http
