#include "framework/acme/retry_after.h"

#include <gtest/gtest.h>

namespace larch::acme {
namespace {

using std::chrono::seconds;

TEST(RetryAfterTest, ReadsSecondsOrADateStillAhead) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const auto now = std::chrono::system_clock::time_point(seconds(784111777));
  struct Case {
    std::string_view field;
    std::optional<seconds> wait;
  };
  const Case cases[] = {
      {"120", seconds(120)},
      {"0", seconds(0)},
      {"Sun, 06 Nov 1994 08:50:37 GMT", seconds(60)},
      {"Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sat, 05 Nov 1994 08:49:37 GMT", std::nullopt},
      {"-5", std::nullopt},
      {"12 seconds", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& test : cases) EXPECT_EQ(retry_after(test.field, now), test.wait) << test.field;
}

}  // namespace
}  // namespace larch::acme
