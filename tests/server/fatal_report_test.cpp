#include "framework/server/fatal_report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "framework/core/failure.h"

namespace larch::server {
namespace {

TEST(FatalReportTest, NamesTheFailuresText) {
  EXPECT_EQ(fatal_report_text(std::make_exception_ptr(std::runtime_error("no views"))),
            "panic: no views\n");
  EXPECT_EQ(fatal_report_text(std::make_exception_ptr(core::Failure(core::Value(404)))),
            "panic: 404\n");
  EXPECT_EQ(fatal_report_text(std::make_exception_ptr(7)), "panic: unknown failure\n");
}

TEST(FatalReportDeathTest, AFailureLeavingTheThreadEndsTheProcessWithStatus2) {
  EXPECT_EXIT(
      {
        install_fatal_report();
        // Nothing catches it: the failure leaves the thread as it leaves main.
        std::thread([] { throw std::runtime_error("config broke"); }).join();
      },
      ::testing::ExitedWithCode(2), "^panic: config broke\n");
}

}  // namespace
}  // namespace larch::server
