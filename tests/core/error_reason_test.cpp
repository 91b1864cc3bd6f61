#include "framework/core/error_reason.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace larch::core {
namespace {

TEST(ErrorReason, StartsInLowerCaseAndKeepsTheRest) {
  EXPECT_EQ(system_reason(ENOENT), "no such file or directory");
  EXPECT_EQ(system_reason(EADDRINUSE), "address already in use");
  EXPECT_EQ(lower_case_reason("Name or service not known"), "name or service not known");
  EXPECT_EQ(lower_case_reason("X.509 Failure"), "x.509 Failure");
  EXPECT_EQ(lower_case_reason(""), "");
}

}  // namespace
}  // namespace larch::core
