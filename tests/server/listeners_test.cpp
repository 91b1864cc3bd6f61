#include "framework/server/listeners.h"

#include <gtest/gtest.h>

namespace larch::server {
namespace {

TEST(ListenAddressTest, JoinsHostAndPortUnlessThePortIsZero) {
  struct Case {
    const char* host;
    std::int64_t port;
    const char* address;
  };
  const Case cases[] = {
      {"", 8080, ":8080"},
      {"localhost", 9090, "localhost:9090"},
      {"[::1]", 8080, "[::1]:8080"},
      {"127.0.0.1:9000", 0, "127.0.0.1:9000"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    settings::ListenSettings listen = settings::build_defaults().Listen;
    listen.HTTPAddr = c.host;
    listen.HTTPPort = c.port;
    EXPECT_EQ(listen_address(listen), c.address) << c.host << " " << c.port;
  }
}

}  // namespace
}  // namespace larch::server
