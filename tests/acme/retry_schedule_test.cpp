#include "framework/acme/retry_schedule.h"

#include <gtest/gtest.h>

namespace larch::acme {
namespace {

using std::chrono::seconds;

TEST(RetryScheduleTest, DoublesUpToTheLongestWaitAndHonoursWhatTheAuthorityAsked) {
  const RetrySchedule schedule{seconds(60), seconds(3600)};
  struct Case {
    int failures;
    std::optional<seconds> asked;
    seconds wait;
  };
  const Case cases[] = {
      {1, std::nullopt, seconds(60)},    {2, std::nullopt, seconds(120)},
      {3, std::nullopt, seconds(240)},   {7, std::nullopt, seconds(3600)},
      {1000, std::nullopt, seconds(3600)}, {1, seconds(7200), seconds(7200)},
      {3, seconds(10), seconds(240)},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(schedule.after(test.failures, test.asked), test.wait) << test.failures;
  }
}

}  // namespace
}  // namespace larch::acme
