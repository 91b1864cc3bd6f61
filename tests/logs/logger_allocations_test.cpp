#include "framework/logs/logger.h"

#include <gtest/gtest.h>

#include <new>

#include "tests/logs/log_test_support.h"
#include "tests/support/counting_allocator.h"

namespace larch::logs {
namespace {

using larch::testing::thread_allocations;
using testing::CapturedOutput;
using testing::TempDir;

TEST(LoggerAllocations, NoneOnceWarm) {
  TempDir dir;
  Logger log;
  const std::string file = R"({"filename": ")" + dir.file("app.log") + "\"}";
  ASSERT_EQ(log.rebuild_outputs({{"console", ""}, {"file", file}}, true), std::nullopt);
  CapturedOutput out(STDOUT_FILENO);
  const std::string path = "/fortnite";
  auto one_call = [&] {
    const core::Value args[] = {log_arg(path), log_arg(200), log_arg(std::string_view("GET"))};
    log.write(level_info, Message("served %s with %d for"), args);
  };
  for (int i = 0; i < 3; ++i) one_call();
  const std::size_t before_probe = thread_allocations();
  ::operator delete(::operator new(16));  // a call, which no compiler elides
  const std::size_t before = thread_allocations();
  for (int i = 0; i < 100; ++i) one_call();
  const std::size_t counted = thread_allocations() - before;
  out.text();
  EXPECT_EQ(before - before_probe, 1u) << "the allocation counter does not count";
  EXPECT_EQ(counted, 0u);
}

}  // namespace
}  // namespace larch::logs
