#include "framework/logs/console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework/logs/level.h"
#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

using testing::TempDir;
using testing::TestRecord;

class ConsoleOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_time_zone("UTC");
    fd_ = ::open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  void TearDown() override { ::close(fd_); }
  std::string written() { return testing::read_file(dir_.file("out")); }

  TempDir dir_;
  int fd_ = -1;
  const std::chrono::system_clock::time_point when_ = testing::local(2026, 12, 19, 16, 4, 7, 123);
};

TEST_F(ConsoleOutputTest, ColoursEachLevelTag) {
  const std::pair<std::string, std::string> tags[] = {
      {"[M]", "1;37"}, {"[A]", "1;36"}, {"[C]", "1;35"}, {"[E]", "1;31"},
      {"[W]", "1;33"}, {"[N]", "1;32"}, {"[I]", "1;34"}, {"[D]", "1;44"}};
  ConsoleOutput console({}, fd_);
  std::string expected;
  for (int level = 0; level < 8; ++level) {
    const auto& [tag, colour] = tags[level];
    TestRecord r(level, when_, tag + "  message " + tag);
    console.write(r.record);
    // Only the tag at the start is coloured.
    expected +=
        "2026/12/19 16:04:07.123 \x1b[" + colour + "m" + tag + "\x1b[0m  message " + tag + "\n";
  }
  EXPECT_EQ(written(), expected);
}

TEST_F(ConsoleOutputTest, WritesBareTagsWithoutColour) {
  ConsoleOutput console(ConsoleConfig::parse(R"({"color": false})"), fd_);
  TestRecord r(level_info, when_, "[I] [main.cpp:12]  started");
  console.write(r.record);
  EXPECT_EQ(written(), "2026/12/19 16:04:07.123 [I] [main.cpp:12]  started\n");
}

TEST(ConsoleConfigTest, DecodesAndRefuses) {
  const ConsoleConfig defaults = ConsoleConfig::parse("");
  EXPECT_EQ(defaults.level, 7);
  EXPECT_TRUE(defaults.color);
  const ConsoleConfig set = ConsoleConfig::parse(R"({"Level": 3, "COLOR": false})");
  EXPECT_EQ(set.level, 3);
  EXPECT_FALSE(set.color);
  EXPECT_THROW(ConsoleConfig::parse(R"({"level": "3"})"), ConfigError);
  EXPECT_THROW(ConsoleConfig::parse(R"({"formatter": "x"})"), ConfigError);
}

// Two threads writing long lines at once never mix inside a line.
TEST_F(ConsoleOutputTest, ConcurrentLinesStayWhole) {
  ConsoleOutput console({}, fd_);
  const std::string a(3000, 'a'), b(3000, 'b');
  auto writer = [&](const std::string& body) {
    TestRecord r(level_debug, when_, "[D]  " + body);
    for (int i = 0; i < 500; ++i) console.write(r.record);
  };
  std::thread first(writer, a), second(writer, b);
  first.join();
  second.join();
  const std::string text = written();
  const std::string prefix = "2026/12/19 16:04:07.123 \x1b[1;44m[D]\x1b[0m  ";
  std::size_t lines = 0, start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(text.data() + start, end - start);
    ASSERT_TRUE(line == prefix + a || line == prefix + b) << "mixed line at byte " << start;
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 1000u);
}

}  // namespace
}  // namespace larch::logs
