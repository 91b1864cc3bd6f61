#include "framework/router/route_table.h"

#include <gtest/gtest.h>

#include "framework/controller/page.h"

namespace larch::router {
namespace {

class APage : public controller::Page<APage> {};

TEST(RouteTableTest, ASuffixIsRecordedOnlyWhenItLedToARoute) {
  RouteTable table;
  table.add("/a/b", std::make_unique<APage>(), true, false);
  context::RouteParams params;
  // "a" is a fixed segment without a route of its own.
  EXPECT_EQ(table.find("GET", "/a.json", params), nullptr);
  EXPECT_EQ(params.get(":ext"), "");
  ASSERT_NE(table.find("GET", "/a/b.xml", params), nullptr);
  EXPECT_EQ(params.get(":ext"), "xml");
}

TEST(RouteTableTest, PatternsAreTrimmedAndEnteredLowerCaseWhenCaseIsIgnored) {
  RouteTable table;
  const Route& route = table.add(" /Fort/Nite/ ", std::make_unique<APage>(), false, true);
  EXPECT_EQ(route.pattern, " /Fort/Nite/ ");
  EXPECT_TRUE(route.session_on);
  context::RouteParams params;
  EXPECT_EQ(table.find("PUT", "/fort/nite", params), &route);
  EXPECT_EQ(table.find("PUT", "/Fort/Nite", params), nullptr);
}

TEST(RouteTableTest, OnlyAcceptedMethodsAndRootedPathsAreLookedUp) {
  RouteTable table;
  const Route& root = table.add("/", std::make_unique<APage>(), true, false);
  context::RouteParams params;
  EXPECT_EQ(table.find("UNLOCK", "/", params), &root);
  EXPECT_EQ(table.find("get", "/", params), nullptr);
  EXPECT_EQ(table.find("GET", "*", params), nullptr);
  EXPECT_EQ(table.find("GET", "", params), nullptr);
}

}  // namespace
}  // namespace larch::router
