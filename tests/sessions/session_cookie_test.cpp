#include "framework/sessions/session_cookie.h"

#include <gtest/gtest.h>

namespace larch::sessions {
namespace {

// 2023-11-14 22:13:20 UTC
const Time now{std::chrono::seconds(1'700'000'000)};

ManagerConfig config_with(void (*change)(ManagerConfig&)) {
  ManagerConfig config;
  config.cookie_name = "sid";
  change(config);
  return config;
}

TEST(SessionCookieTest, AttributesFollowTheConfiguration) {
  const struct {
    void (*change)(ManagerConfig&);
    const char* cookie;
  } cases[] = {
      {[](ManagerConfig&) {}, "sid=v; Path=/; HttpOnly"},
      {[](ManagerConfig& c) { c.disable_http_only = true; }, "sid=v; Path=/"},
      {[](ManagerConfig& c) { c.secure = true; }, "sid=v; Path=/; HttpOnly; Secure"},
      {[](ManagerConfig& c) { c.domain = "example.org"; },
       "sid=v; Path=/; Domain=example.org; HttpOnly"},
      {[](ManagerConfig& c) { c.cookie_lifetime = 60; },
       "sid=v; Path=/; Expires=Tue, 14 Nov 2023 22:14:20 GMT; Max-Age=60; HttpOnly"},
      {[](ManagerConfig& c) { c.cookie_lifetime = -1; }, "sid=v; Path=/; HttpOnly"},
      {[](ManagerConfig& c) { c.cookie_same_site = 1; }, "sid=v; Path=/; HttpOnly"},
      {[](ManagerConfig& c) { c.cookie_same_site = 2; }, "sid=v; Path=/; HttpOnly; SameSite=Lax"},
      {[](ManagerConfig& c) { c.cookie_same_site = 3; },
       "sid=v; Path=/; HttpOnly; SameSite=Strict"},
      {[](ManagerConfig& c) {
         c.cookie_same_site = 4;
         c.secure = true;
       },
       "sid=v; Path=/; HttpOnly; Secure; SameSite=None"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(session_set_cookie(config_with(c.change), "v", now), c.cookie);
}

TEST(SessionCookieTest, ClearingExpiresTheCookieWithTheSameAttributes) {
  const ManagerConfig config = config_with([](ManagerConfig& c) {
    c.domain = "example.org";
    c.cookie_same_site = 2;
  });
  EXPECT_EQ(session_clear_cookie(config),
            "sid=; Path=/; Domain=example.org; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; "
            "HttpOnly; SameSite=Lax");
}

}  // namespace
}  // namespace larch::sessions
