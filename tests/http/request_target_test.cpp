/*
 * Checks how a request target is split into path, query and host, which malformed targets are
 * refused, and how percent escapes are decoded. The method matters as well as the text:
 * "example.com:443" is a host for CONNECT and an error for GET.
 */
#include "framework/http/request_target.h"

#include <gtest/gtest.h>

namespace larch::http {
namespace {

TEST(RequestTarget, SplitsEveryForm) {
  // User information is dropped from the host, and an absolute target without a path gives an
  // empty one, not "/". "/?" gives the same empty query as "/".
  const struct {
    const char* method;
    const char* target;
    const char* path;
    const char* query;
    const char* host;
  } cases[] = {
      {"GET", "/", "/", "", ""},
      {"GET", "/a/b?x=1&y", "/a/b", "x=1&y", ""},
      {"GET", "/?", "/", "", ""},
      {"GET", "*", "*", "", ""},
      {"OPTIONS", "*", "*", "", ""},
      {"GET", "http://example.com:81/p?q", "/p", "q", "example.com:81"},
      {"GET", "http://user@example.com", "", "", "example.com"},
      {"GET", "https://h?x", "", "x", "h"},
      {"CONNECT", "example.com:443", "", "", "example.com:443"},
      {"CONNECT", "/tunnel", "/tunnel", "", ""},
  };
  for (const auto& c : cases) {
    const auto parts = split_target(c.method, c.target);
    ASSERT_TRUE(parts) << c.target;
    EXPECT_EQ(parts->path, c.path) << c.target;
    EXPECT_EQ(parts->query, c.query) << c.target;
    EXPECT_EQ(parts->host, c.host) << c.target;
  }
}

TEST(RequestTarget, RefusesMalformedTargets) {
  // "%zz" is not hexadecimal and "%4" ends too soon; both are refused in a path.
  const struct {
    const char* method;
    const char* target;
  } cases[] = {
      {"GET", "example.com:443"},  // authority form only for CONNECT
      {"GET", "relative/path"},    {"GET", "/bad%zzescape"},       {"GET", "/cut%4"},
      {"GET", "http://bad host/"}, {"CONNECT", "host/with/slash"},
  };
  for (const auto& c : cases) EXPECT_FALSE(split_target(c.method, c.target)) << c.target;
}

TEST(RequestTarget, PercentDecodesIntoReusedStorage) {
  std::string out;
  percent_decode("/fort%6Eite%2F%41%c3%a9", out);
  EXPECT_EQ(out, "/fortnite/A\xc3\xa9");
  // The shorter result must replace the old contents completely, with nothing appended or left
  // over.
  percent_decode("/plain", out);
  EXPECT_EQ(out, "/plain");
}

}  // namespace
}  // namespace larch::http
