#include "framework/server/graceful/flags.h"

#include <gtest/gtest.h>

namespace larch::server {
namespace {

using Arguments = std::vector<std::string>;

TEST(GracefulFlags, ReadsBothFlagsInEveryFormAndIgnoresTheRest) {
  const struct {
    Arguments arguments;
    bool graceful;
    Arguments order;
  } cases[] = {
      {{"./larch-site"}, false, {}},
      {{"./larch-site", "serve", "-x", "--other=1"}, false, {}},
      {{"./larch-site", "-graceful"}, true, {}},
      {{"./larch-site", "--graceful"}, true, {}},
      {{"./larch-site", "-graceful=false"}, false, {}},
      {{"./larch-site", "-graceful", "-socketorder=http,https,admin"},
       true,
       {"http", "https", "admin"}},
      {{"./larch-site", "--socketorder", "http,admin", "-graceful"}, true, {"http", "admin"}},
      {{"./larch-site", "-socketorder"}, false, {}},
      // Argument 0 is the program, never a flag.
      {{"-graceful"}, false, {}},
  };
  for (const auto& c : cases) {
    const GracefulFlags flags = read_graceful_flags(c.arguments);
    EXPECT_EQ(flags.graceful, c.graceful) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(flags.socket_order, c.order) << ::testing::PrintToString(c.arguments);
  }
}

TEST(GracefulFlags, ARestartKeepsTheArgumentsAndReplacesEarlierFlags) {
  const struct {
    Arguments arguments;
    Arguments names;
    Arguments expected;
  } cases[] = {
      {{"./larch-site"}, {"http"}, {"./larch-site", "-graceful"}},
      {{"/srv/larch-site", "keep", "-v"},
       {"http", "admin"},
       {"/srv/larch-site", "keep", "-v", "-graceful", "-socketorder=http,admin"}},
      // A copy of a copy: the flags of the last restart are not repeated.
      {{"./larch-site", "-graceful", "-socketorder=http,admin", "--socketorder", "http", "x"},
       {"http", "https", "admin"},
       {"./larch-site", "x", "-graceful", "-socketorder=http,https,admin"}},
      {{"./larch-site", "--graceful"}, {}, {"./larch-site", "-graceful"}},
  };
  for (const auto& c : cases) {
    const Arguments arguments = restart_arguments(c.arguments, c.names);
    EXPECT_EQ(arguments, c.expected);
    const GracefulFlags flags = read_graceful_flags(arguments);
    EXPECT_TRUE(flags.graceful);
    EXPECT_EQ(flags.socket_order, c.names.size() > 1 ? c.names : Arguments());
  }
}

}  // namespace
}  // namespace larch::server
