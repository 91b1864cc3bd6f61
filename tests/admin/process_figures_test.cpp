#include "framework/admin/process_figures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

// The load programs read the server's figures through its folder: a child
// that holds a few more descriptors shows them, a process that is gone has none.
TEST(ProcessFiguresTest, AnotherProcessIsReadThroughItsFolder) {
  int holds[2];
  ASSERT_EQ(::pipe(holds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(holds[1]);
    char byte;
    (void)!::read(holds[0], &byte, 1);
    ::_exit(0);
  }
  const std::string folder = "/proc/" + std::to_string(child);
  const ProcessFigures figures = read_process_figures(folder);
  ::close(holds[1]);
  ::close(holds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(figures.resident_memory_bytes && figures.open_fds);
  EXPECT_GE(*figures.open_fds, 4);  // the standard three and the end of the pipe it reads
  const ProcessFigures gone = read_process_figures(folder);
  EXPECT_FALSE(gone.resident_memory_bytes);
  EXPECT_FALSE(gone.open_fds);
}

}  // namespace
}  // namespace larch::admin
