#include "framework/templates/functions/url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/support/captured_output.h"

namespace larch::templates {
namespace {

using core::Value;
using ::testing::HasSubstr;

bool any_accepted_method(std::string_view method) {
  static constexpr std::array<std::string_view, 16> methods{
      "GET",   "POST", "PUT",  "DELETE",   "PATCH",     "OPTIONS", "HEAD", "TRACE",
      "CONNECT", "MKCOL", "COPY", "MOVE", "PROPFIND", "PROPPATCH", "LOCK", "UNLOCK"};
  for (auto accepted : methods) {
    if (accepted == method) return true;
  }
  return false;
}

bool only_post(std::string_view method) { return method == "POST"; }

// The program's two routes, plus one that dispatches POST only.
const std::vector<RouteView> site_routes = {
    {"/", "larch-site/controllers/MainController", any_accepted_method},
    {"/fortnite", "larch-site/controllers/FortniteController", any_accepted_method},
    {"/admin/post", "larch-site/admin/controllers/FormController", only_post},
};

RouteWalk walk(const std::vector<RouteView>& routes) {
  return [&routes](const RouteVisitor& visit) {
    for (const auto& route : routes) {
      if (visit(route)) return;
    }
  };
}

std::string url(std::vector<Value> args, const std::vector<RouteView>& routes = site_routes) {
  return url_for(walk(routes), args);
}

struct Case {
  std::vector<Value> args;
  const char* expected;
};

TEST(UrlFor, FindsTheRouteOfTheEndpoint) {
  const Case cases[] = {
      {{"MainController.Get"}, "/"},
      {{"controllers.MainController.Get"}, "/"},
      {{"larch-site.controllers.MainController.Get"}, ""},  // no "/" before it
      {{"FortniteController.Get"}, "/fortnite"},
      {{"MainController.post"}, "/"},  // any accepted method, in any case
      {{"MainController.pAtCh"}, "/"},
      {{"FortniteController.Unlock"}, "/fortnite"},
      {{"admin.controllers.FormController.post"}, "/admin/post"},
      {{"FormController.Get"}, ""},  // not dispatched for GET
      {{"MainController.Index"}, ""},
      {{"ainController.Get"}, ""},   // the name must follow a "/"
      {{"other.MainController.Get"}, ""},
      {{"MainController."}, ""},
      {{"FortniteController.Get", "id", 5}, "/fortnite?id=5"},
      {{"FortniteController.Get", "a", 1, "b", true}, "/fortnite?a=1&b=true"},
      {{"FortniteController.Get", "a", 1, "b", 2, "a", 3}, "/fortnite?a=3&b=2"},
      {{"FortniteController.Get", "q", "x y&z"}, "/fortnite?q=x y&z"},  // not escaped
      {{"FortniteController.Get", 1, Value()}, "/fortnite?1=<nil>"},
      {{"MainController.Index", "id", 5}, ""},
  };
  for (const auto& c : cases) {
    testing::CapturedOutput log;
    const std::string got = url(c.args);
    const std::string logged = log.text();
    EXPECT_EQ(got, c.expected) << c.args[0].as_text();
    EXPECT_EQ(logged, "") << c.args[0].as_text();
  }
}

TEST(UrlFor, TheFirstMatchingRouteWins) {
  const std::vector<RouteView> twice = {
      {"/first", "site/a/controllers/MainController", any_accepted_method},
      {"/second", "site/b/controllers/MainController", any_accepted_method},
  };
  EXPECT_EQ(url({"MainController.Get"}, twice), "/first");
  EXPECT_EQ(url({"b.controllers.MainController.Get"}, twice), "/second");
}

TEST(UrlFor, WithoutRoutesGivesNothing) {
  EXPECT_EQ(url_for(RouteWalk(), std::vector<Value>{"MainController.Get"}), "");
  EXPECT_EQ(url({"MainController.Get"}, {}), "");
}

TEST(UrlFor, MalformedCallsLogAWarningAndGiveNothing) {
  const struct {
    std::vector<Value> args;
    const char* warning;
  } cases[] = {
      {{"FortniteController"}, "urlfor endpoint must like path.controller.method"},
      {{""}, "urlfor endpoint must like path.controller.method"},
      {{"FortniteController", "id"}, "urlfor endpoint must like path.controller.method"},
      {{"FortniteController.Get", "id"}, "urlfor params must key-value pair"},
      {{"FortniteController.Get", "id", 5, "x"}, "urlfor params must key-value pair"},
  };
  for (const auto& c : cases) {
    testing::CapturedOutput log;
    const std::string got = url(c.args);
    const std::string logged = log.text();
    EXPECT_EQ(got, "");
    EXPECT_THAT(logged, HasSubstr(testing::console_text("[W]", "1;33", c.warning) + "\n"));
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  }
}

}  // namespace
}  // namespace larch::templates
