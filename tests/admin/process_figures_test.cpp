#include "framework/admin/process_figures.h"

#include <gtest/gtest.h>

#include <chrono>

namespace larch::admin {
namespace {

TEST(ProcessFiguresTest, TheProcessFiguresOfThisProcessAreRead) {
  const ProcessFigures figures = read_process_figures();
  ASSERT_TRUE(figures.resident_memory_bytes && figures.open_fds && figures.start_time_seconds);
  EXPECT_GT(*figures.resident_memory_bytes, 0);
  EXPECT_GE(*figures.open_fds, 3);  // standard input, output and error
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(*figures.start_time_seconds, now + 1);
  EXPECT_GT(*figures.start_time_seconds, now - 24 * 3600);
}

}  // namespace
}  // namespace larch::admin
