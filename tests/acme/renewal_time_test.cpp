#include "framework/acme/renewal_time.h"

#include <gtest/gtest.h>

namespace larch::acme {
namespace {

using std::chrono::days;
using std::chrono::seconds;
using Time = std::chrono::system_clock::time_point;

TEST(RenewalTimeTest, ThirtyDaysBeforeTheEndOrAfterTwoThirdsOfAShortLife) {
  const Time start{days(20000)};
  struct Case {
    std::chrono::system_clock::duration lifetime;
    std::chrono::system_clock::duration renewed_after;
  };
  const Case cases[] = {
      {days(90), days(60)},
      {days(365), days(335)},
      {days(6), days(4)},
      {seconds(9), seconds(6)},
      {seconds(0), seconds(0)},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(renewal_time(start, start + test.lifetime, days(30)), start + test.renewed_after)
        << test.lifetime.count();
  }
}

}  // namespace
}  // namespace larch::acme
