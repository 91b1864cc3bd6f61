#include "framework/http/cookie.h"

#include <gtest/gtest.h>

namespace larch::http {
namespace {

TEST(CookieTest, FindsTheFirstCookieOfTheNameAcrossFields) {
  Header header;
  header.add("Cookie", "a=1; _xsrf2=no");
  header.add("Cookie", " b=2 ;_xsrf=\"yes\"; _xsrf=later");
  EXPECT_EQ(find_cookie(header, "_xsrf"), "yes");
  EXPECT_EQ(find_cookie(header, "a"), "1");
  EXPECT_EQ(find_cookie(header, "c"), "");
}

}  // namespace
}  // namespace larch::http
