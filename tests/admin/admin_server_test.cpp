#include "framework/admin/admin_server.h"

#include <gtest/gtest.h>

namespace larch::admin {
namespace {

TEST(AdminAddressTest, JoinsHostAndPortWithBracketsForAColon) {
  struct Case {
    const char* host;
    std::int64_t port;
    const char* address;
  };
  const Case cases[] = {
      {"", 8088, ":8088"},
      {"127.0.0.1", 9000, "127.0.0.1:9000"},
      {"::1", 8088, "[::1]:8088"},
      {"[::1]", 8088, "[::1]:8088"},
      {"localhost:7000", 0, "localhost:7000"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    settings::ListenSettings listen = settings::build_defaults().Listen;
    listen.AdminAddr = c.host;
    listen.AdminPort = c.port;
    EXPECT_EQ(admin_address(listen), c.address) << c.host << " " << c.port;
  }
}

TEST(AdminSettingsTest, PlainHttpOnTheAdminAddressAndTheRestCopied) {
  settings::Settings process = settings::build_defaults();
  process.Listen.EnableHTTP = false;
  process.Listen.EnableHTTPS = true;
  process.Listen.EnableMutualHTTPS = true;
  process.Listen.HTTPPort = 8080;
  process.Listen.ServerTimeOut = 7;
  process.AppName = "shop";

  const settings::Settings admin = admin_settings(process, "127.0.0.1:8088");
  EXPECT_FALSE(admin.Listen.EnableHTTPS);
  EXPECT_FALSE(admin.Listen.EnableMutualHTTPS);
  EXPECT_TRUE(admin.Listen.EnableHTTP);
  EXPECT_EQ(admin.Listen.HTTPAddr, "127.0.0.1:8088");
  EXPECT_EQ(admin.Listen.HTTPPort, 0);
  EXPECT_EQ(admin.Listen.ServerTimeOut, 7);
  EXPECT_EQ(admin.AppName, "shop");
  // The process's own record is not touched.
  EXPECT_TRUE(process.Listen.EnableHTTPS);
  EXPECT_EQ(process.Listen.HTTPPort, 8080);
}

}  // namespace
}  // namespace larch::admin
