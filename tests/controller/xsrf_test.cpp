#include "framework/controller/xsrf.h"

#include <gtest/gtest.h>

#include <set>

namespace larch::controller {
namespace {

TEST(XsrfTest, TokensAreRandomHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string token = new_xsrf_token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(XsrfTest, OnlyAnUntouchedCookieSignedWithTheKeyIsValid) {
  const std::string token = new_xsrf_token();
  const std::string cookie = sign_xsrf_token(token, 1000, "key");
  EXPECT_EQ(verify_xsrf_cookie(cookie, "key", 0, 5000), token);

  std::string other_token = cookie;
  other_token[0] = other_token[0] == 'a' ? 'b' : 'a';
  std::string other_time = cookie;
  other_time.replace(cookie.find('|') + 1, 4, "1001");
  const char* malformed[] = {"", "abc", "abc|1000", "|1000|00", "abc|x|00"};

  EXPECT_FALSE(verify_xsrf_cookie(cookie, "other key", 0, 5000));
  EXPECT_FALSE(verify_xsrf_cookie(other_token, "key", 0, 5000));
  EXPECT_FALSE(verify_xsrf_cookie(other_time, "key", 0, 5000));
  for (const char* text : malformed) EXPECT_FALSE(verify_xsrf_cookie(text, "key", 0, 5000)) << text;
}

TEST(XsrfTest, ALifetimeAboveZeroExpiresTheCookie) {
  const std::string cookie = sign_xsrf_token("abc", 1000, "key");
  EXPECT_TRUE(verify_xsrf_cookie(cookie, "key", 60, 1060));
  EXPECT_FALSE(verify_xsrf_cookie(cookie, "key", 60, 1061));
  EXPECT_FALSE(verify_xsrf_cookie(cookie, "key", 60, 999));  // issued in the future
  EXPECT_TRUE(verify_xsrf_cookie(cookie, "key", 0, 1'000'000));
}

TEST(XsrfTest, SetCookieAttributes) {
  EXPECT_EQ(xsrf_set_cookie("v", 0, false), "_xsrf=v; Path=/; HttpOnly");
  EXPECT_EQ(xsrf_set_cookie("v", 60, true), "_xsrf=v; Path=/; Max-Age=60; HttpOnly; Secure");
}

TEST(XsrfTest, SameTokenComparesWholeTokens) {
  EXPECT_TRUE(same_token("abc", "abc"));
  EXPECT_FALSE(same_token("abc", "abd"));
  EXPECT_FALSE(same_token("abc", "abcd"));
  EXPECT_FALSE(same_token("", "a"));
}

}  // namespace
}  // namespace larch::controller
