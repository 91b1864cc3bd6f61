#include "framework/logs/time_header.h"

#include <gtest/gtest.h>

#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

using namespace std::chrono;
using testing::local;
using testing::use_time_zone;

std::string header_text(system_clock::time_point when) {
  const TimeHeader header = time_header(when);
  return std::string(header.data(), header.size());
}

TEST(TimeHeaderTest, WritesLocalTimeWithTruncatedMilliseconds) {
  use_time_zone("UTC");
  const auto when = local(2026, 12, 19, 16, 4, 7) + microseconds(123999);
  EXPECT_EQ(header_text(when), "2026/12/19 16:04:07.123 ");
  // The same second again, from the per-second cache, with other milliseconds.
  EXPECT_EQ(header_text(when + milliseconds(800)), "2026/12/19 16:04:07.923 ");
  EXPECT_EQ(header_text(local(2027, 1, 1, 0, 0, 0)), "2027/01/01 00:00:00.000 ");
}

TEST(TimeHeaderTest, FollowsTheTimeZone) {
  use_time_zone("XST-5:30");  // five and a half hours east of UTC, no summer time
  const auto when = sys_days(year{2026} / 6 / 30) + hours(20) + minutes(45) + milliseconds(5);
  EXPECT_EQ(header_text(when), "2026/07/01 02:15:00.005 ");
  use_time_zone("UTC");
}

}  // namespace
}  // namespace larch::logs
