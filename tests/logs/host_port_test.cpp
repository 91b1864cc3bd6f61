#include "framework/logs/host_port.h"

#include <gtest/gtest.h>

namespace larch::logs {
namespace {

TEST(HostPortTest, SplitsHostAndPort) {
  struct Case {
    std::string_view text;
    bool splits;
    std::string_view host, port;
  };
  const Case cases[] = {
      {"203.0.113.7:443", true, "203.0.113.7", "443"},
      {"[2001:db8::1]:8443", true, "2001:db8::1", "8443"},
      {"localhost:", true, "localhost", ""},
      {":8080", true, "", "8080"},
      {"203.0.113.7:443 ", true, "203.0.113.7", "443 "},
      {"203.0.113.7", false, "", ""},
      {"2001:db8::1", false, "", ""},
      {"[2001:db8::1]", false, "", ""},
      {"[::1]x:80", false, "", ""},
      {"a]:80", false, "", ""},
      {"a[b:80", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto split = split_host_port(c.text);
    ASSERT_EQ(split.has_value(), c.splits) << c.text;
    if (!split) continue;
    EXPECT_EQ(split->host, c.host) << c.text;
    EXPECT_EQ(split->port, c.port) << c.text;
  }
}

// Decides whether a password may go to a mail server without TLS.
TEST(HostPortTest, KnowsLoopbackHosts) {
  const std::pair<std::string_view, bool> cases[] = {
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.8.9.10", true},
      {"::1", true},
      {"[::1]", true},
      {"128.0.0.1", false},
      {"10.0.0.1", false},
      {"::2", false},
      {"localhost.example.com", false},
      {"mail.example.com", false},
      {"", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(is_loopback_host(host), loopback) << host;
}

}  // namespace
}  // namespace larch::logs
