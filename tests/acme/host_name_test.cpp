#include "framework/acme/host_name.h"

#include <gtest/gtest.h>

namespace larch::acme {
namespace {

TEST(HostNameTest, LowerCasesDropsTheFinalDotAndRefusesWhatIsNoHostName) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const std::string label63(63, 'a');
  const std::string long_name = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const Case cases[] = {
      {"example.org", "example.org"},
      {"WWW.Example.ORG.", "www.example.org"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"localhost", "localhost"},
      {long_name, long_name},
      {long_name + "b", std::nullopt},
      {label63 + "a.example", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"a..b", std::nullopt},
      {".example.org", std::nullopt},
      {"-a.example", std::nullopt},
      {"a-.example", std::nullopt},
      {"*.example.org", std::nullopt},
      {"a/b", std::nullopt},
      {"../../etc/passwd", std::nullopt},
      {"a b", std::nullopt},
      {"bücher.example", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& test : cases) EXPECT_EQ(normal_host_name(test.text), test.name) << test.text;
}

}  // namespace
}  // namespace larch::acme
