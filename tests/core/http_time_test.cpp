#include "framework/core/http_time.h"

#include <gtest/gtest.h>

namespace larch::core {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

TEST(HttpTime, FormatsImfFixdateInUtc) {
  const struct {
    long long unix_seconds;
    const char* text;
  } cases[] = {
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http_time(sys_seconds(seconds(c.unix_seconds))), c.text) << c.unix_seconds;
  }
}

}  // namespace
}  // namespace larch::core
