/*
 * Checks that route parameters hold one value per name when filled through set(), keep their order
 * and reuse storage after clear().
 */
#include "framework/context/route_params.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::context {
namespace {

TEST(RouteParamsTest, SetReplacesTheFirstPairWithTheName) {
  RouteParams params;
  params.set(":splat", "fortnite");
  params.set("0", "fortnite");
  params.set(":splat", "x");
  EXPECT_EQ(params.size(), 2u);
  EXPECT_EQ(params.get(":splat"), "x");
  EXPECT_EQ(params.get("0"), "fortnite");
  EXPECT_EQ(params.get("missing"), "");
  EXPECT_EQ(params.begin()->first, ":splat");
}

TEST(RouteParamsTest, ClearedPairsKeepTheirStorage) {
  RouteParams params;
  // At 100 characters the value needs heap storage in the usual string implementations, so an
  // equal address later means the same allocation was refilled.
  const std::string long_value(100, 'v');
  for (int i = 0; i < 60; ++i) params.set(std::to_string(i), long_value);
  const char* storage = params.begin()->second.data();
  params.clear();
  EXPECT_TRUE(params.empty());
  // The old pairs still hold their buffers here, but lookup must not find them.
  EXPECT_EQ(params.get("0"), "");
  params.set("0", "short");
  EXPECT_EQ(params.begin()->second.data(), storage);
  EXPECT_EQ(params.get("0"), "short");
}

}  // namespace
}  // namespace larch::context
