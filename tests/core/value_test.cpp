#include "framework/core/value.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::core {
namespace {

// Text-key look-ups scan small maps and search larger ones; both must find
// exactly the Text keys, not other kinds that print the same.
TEST(MapTextLookup, FindsOnlyTextKeysInSmallAndLargeMaps) {
  for (int text_keys : {1, 3, 8, 9, 40}) {
    SCOPED_TRACE(text_keys);
    Map map;
    map.set(Value(7), Value("seven"));
    map.set(Value(Kind::Html, "k0"), Value("markup"));
    map.set(Value(Kind::Html, "markup only"), Value("markup"));
    for (int i = 0; i < text_keys; ++i) {
      map.set(Value("k" + std::to_string(i)), Value(i));
    }
    for (int i = 0; i < text_keys; ++i) {
      const Value* found = map.find(std::string_view("k" + std::to_string(i)));
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(*found, Value(i));
    }
    EXPECT_EQ(map.find(std::string_view("7")), nullptr);
    EXPECT_EQ(map.find(std::string_view("markup only")), nullptr);
    EXPECT_EQ(map.find(std::string_view("k")), nullptr);
    EXPECT_EQ(map.find(std::string_view("k" + std::to_string(text_keys))), nullptr);
  }
}

}  // namespace
}  // namespace larch::core
