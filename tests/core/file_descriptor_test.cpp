#include "framework/core/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace larch::core {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A pipe's two ends, each owned once.
struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read_end = FileDescriptor(ends[0]);
    write_end = FileDescriptor(ends[1]);
  }
  FileDescriptor read_end;
  FileDescriptor write_end;
};

TEST(FileDescriptor, OwnershipMovesAndTheLastOwnerCloses) {
  Pipe pipe;
  const int fd = pipe.read_end.get();
  {
    FileDescriptor moved = std::move(pipe.read_end);
    EXPECT_FALSE(pipe.read_end);
    EXPECT_EQ(moved.get(), fd);
    FileDescriptor assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(FileDescriptor, AssigningOverAnOwnerClosesWhatItHeld) {
  Pipe pipe;
  const int read_fd = pipe.read_end.get();
  const int write_fd = pipe.write_end.get();
  pipe.read_end = std::move(pipe.write_end);
  EXPECT_FALSE(is_open(read_fd));
  EXPECT_TRUE(is_open(write_fd));
  pipe.read_end.reset();
  EXPECT_FALSE(is_open(write_fd));
}

TEST(FileDescriptor, ReleasedDescriptorsStayOpenAndCloseReportsItsError) {
  Pipe pipe;
  const int fd = pipe.read_end.release();
  EXPECT_FALSE(pipe.read_end);
  EXPECT_TRUE(is_open(fd));
  FileDescriptor again(fd);
  EXPECT_EQ(again.close(), 0);
  EXPECT_FALSE(is_open(fd));
  EXPECT_FALSE(again);
  EXPECT_EQ(again.close(), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace larch::core
