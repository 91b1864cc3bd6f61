#include "framework/server/start_hook_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

namespace larch::server {
namespace {

using namespace std::chrono_literals;

TEST(StartHookGuardTest, ALaterRunWaitsForTheHooksAndSkipsThem) {
  StartHookGuard guard;
  std::latch hooks_started(1);
  std::atomic<bool> hooks_done{false};
  std::atomic<int> runs{0};
  std::thread first([&] {
    EXPECT_TRUE(guard.run_once([&] {
      ++runs;
      hooks_started.count_down();
      std::this_thread::sleep_for(50ms);
      hooks_done = true;
    }));
  });
  hooks_started.wait();
  const bool ran = guard.run_once([&] { ++runs; });
  // Returned only once the first run's hooks were over.
  EXPECT_TRUE(hooks_done);
  EXPECT_FALSE(ran);
  first.join();
  EXPECT_EQ(runs, 1);
}

TEST(StartHookGuardTest, FailedHooksAreNotRunAgain) {
  StartHookGuard guard;
  EXPECT_THROW(guard.run_once([] { throw std::runtime_error("views"); }), std::runtime_error);
  bool ran_again = false;
  EXPECT_FALSE(guard.run_once([&] { ran_again = true; }));
  EXPECT_FALSE(ran_again);
}

}  // namespace
}  // namespace larch::server
