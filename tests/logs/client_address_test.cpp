/*
 * Checks with a table how client_address picks one address out of a forwarded list and the remote
 * address.
 */
#include "framework/logs/client_address.h"

#include <gtest/gtest.h>

namespace larch::logs {
namespace {

TEST(ClientAddressTest, PrefersTheFirstForwardedItem) {
  struct Case {
    std::string_view forwarded_for, remote, expected;
  };
  // Ports and IPv6 brackets are removed. An empty first item falls back to the remote address, and
  // text without a port stays whole.
  const Case cases[] = {
      {"203.0.113.7, 10.0.0.1", "127.0.0.1:5000", "203.0.113.7"},
      {"[2001:db8::1]:8443", "127.0.0.1:5000", "2001:db8::1"},
      {"203.0.113.7:443,10.0.0.1", "127.0.0.1:5000", "203.0.113.7"},
      {"203.0.113.7 ,10.0.0.1", "127.0.0.1:5000", "203.0.113.7 "},  // not trimmed
      {",203.0.113.7", "127.0.0.1:5000", "127.0.0.1"},
      {"", "[::1]:5000", "::1"},
      {"", "@unix-socket", "@unix-socket"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client_address(c.forwarded_for, c.remote), c.expected) << c.forwarded_for;
  }
}

}  // namespace
}  // namespace larch::logs
