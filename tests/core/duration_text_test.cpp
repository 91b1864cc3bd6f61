#include "framework/core/duration_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace larch::core {
namespace {

using namespace std::chrono_literals;

TEST(DurationTextTest, PicksTheUnitByMagnitude) {
  const struct {
    std::chrono::nanoseconds duration;
    const char* expected;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {850ns, "850ns"},
      {999ns, "999ns"},
      {1us, "1\u00B5s"},
      {512300ns, "512.3\u00B5s"},
      {1001ns, "1.001\u00B5s"},
      {999999ns, "999.999\u00B5s"},
      {1ms, "1ms"},
      {1500us, "1.5ms"},
      {1000001ns, "1.000001ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {1s + 1ns, "1.000000001s"},
      {59s + 500ms, "59.5s"},
      {60s, "1m0s"},
      {75s, "1m15s"},
      {90500ms, "1m30.5s"},
      {1h, "1h0m0s"},
      {2h + 250ms, "2h0m0.25s"},
      {25h + 1min + 1s, "25h1m1s"},
      {-1500us, "-1.5ms"},
      {-75s, "-1m15s"},
      {std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max()),
       "2562047h47m16.854775807s"},
      {std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::min()),
       "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(duration_text(c.duration), c.expected) << c.duration.count() << "ns";
  }
}

TEST(DurationTextTest, AppendsToExistingText) {
  std::string out = "took ";
  append_duration(out, 850ns);
  EXPECT_EQ(out, "took 850ns");
}

}  // namespace
}  // namespace larch::core
