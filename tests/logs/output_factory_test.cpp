#include "framework/logs/output_factory.h"

#include <gtest/gtest.h>

#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

TEST(OutputFactoryTest, MakesEveryKnownOutput) {
  testing::TempDir dir;
  const std::string file = R"({"filename": ")" + dir.file("a.log") + R"(", "level": 4})";
  const std::pair<std::string, std::string> outputs[] = {
      {"console", ""},
      {"file", file},
      {"multifile", file},
      {"conn", R"({"net": "tcp", "addr": "127.0.0.1:9", "level": 4})"},
      {"smtp", R"({"host": "mail:25", "level": 4})"},
      {"slack", R"({"webhookurl": "https://hook", "level": 4})"},
      {"jianliao", R"({"webhookurl": "https://hook", "level": 4})"},
  };
  for (const auto& [name, config] : outputs) {
    const auto output = make_output(name, config);
    ASSERT_NE(output, nullptr) << name;
    EXPECT_EQ(output->level(), name == "console" ? 7 : 4) << name;
  }
}

TEST(OutputFactoryTest, RefusesUnknownNames) {
  for (const char* name : {"Console", "syslog", ""}) {
    try {
      make_output(name, "");
      ADD_FAILURE() << name;
    } catch (const ConfigError& e) {
      EXPECT_EQ(std::string(e.what()),
                "logs: unknown adaptername \"" + std::string(name) + "\" (forgotten Register?)");
    }
  }
}

}  // namespace
}  // namespace larch::logs
