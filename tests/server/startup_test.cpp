#include "framework/server/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace larch::server {
namespace {

TEST(StartupTest, ForgeryProtectionNeedsAKeyOfTheDeployments) {
  settings::Settings settings = settings::build_defaults();
  EXPECT_NO_THROW(check_forgery_key(settings));
  settings.WebConfig.EnableXSRF = true;
  EXPECT_THROW(check_forgery_key(settings), std::runtime_error);
  settings.WebConfig.XSRFKey = "secret";
  EXPECT_NO_THROW(check_forgery_key(settings));
}

}  // namespace
}  // namespace larch::server
