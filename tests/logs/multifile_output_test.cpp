#include "framework/logs/multifile_output.h"

#include <gtest/gtest.h>

#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

using testing::TestRecord;

TEST(MultiFileOutputTest, SeparatesTheNamedLevels) {
  testing::use_time_zone("UTC");
  testing::TempDir dir;
  MultiFileOutput out(MultiFileConfig::parse(R"({"filename": ")" + dir.file("logs/app.log") +
                                             R"(", "separate": ["error", "debug"]})"));
  const auto when = testing::local(2026, 12, 19, 8, 0, 0);
  const std::pair<int, const char*> records[] = {
      {3, "[E]  broken"}, {6, "[I]  fine"}, {7, "[D]  detail"}};
  for (const auto& [level, text] : records) {
    TestRecord r(level, when, text);
    ASSERT_EQ(out.write(r.record), std::nullopt);
  }
  const std::string header = "2026/12/19 08:00:00.000 ";
  EXPECT_EQ(testing::read_file(dir.file("logs/app.log")),
            header + "[E]  broken\n" + header + "[I]  fine\n" + header + "[D]  detail\n");
  EXPECT_EQ(testing::read_file(dir.file("logs/app.error.log")), header + "[E]  broken\n");
  EXPECT_EQ(testing::read_file(dir.file("logs/app.debug.log")), header + "[D]  detail\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("logs/app.info.log")));
}

TEST(MultiFileConfigTest, RefusesUnknownLevelsAndKeepsTheFileRules) {
  auto error_of = [](const char* json) -> std::string {
    try {
      MultiFileConfig::parse(json);
    } catch (const ConfigError& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(error_of(R"({"filename": "a.log", "separate": ["fatal"]})"),
            R"(unknown level name "fatal" in separate)");
  EXPECT_EQ(error_of(R"({"separate": ["error"]})"), "jsonconfig must have filename");
}

}  // namespace
}  // namespace larch::logs
