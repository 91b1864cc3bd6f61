#include "framework/http/accept_backoff.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace larch::http {
namespace {

using std::chrono::milliseconds;

TEST(AcceptBackoff, DoublesFromFiveMillisecondsUpToOneSecond) {
  std::vector<long> delays;
  milliseconds delay{0};
  for (int i = 0; i < 10; ++i) {
    delay = next_accept_delay(delay);
    delays.push_back(delay.count());
  }
  EXPECT_EQ(delays, (std::vector<long>{5, 10, 20, 40, 80, 160, 320, 640, 1000, 1000}));
}

TEST(AcceptBackoff, OnlyTemporaryFailuresAreRetried) {
  for (int error : {EINTR, EMFILE, ENFILE, EAGAIN, ETIMEDOUT, ECONNABORTED, ECONNRESET}) {
    EXPECT_TRUE(is_temporary_accept_error(error)) << error;
  }
  for (int error : {EBADF, EINVAL, ENOTSOCK, EOPNOTSUPP}) {
    EXPECT_FALSE(is_temporary_accept_error(error)) << error;
  }
}

}  // namespace
}  // namespace larch::http
