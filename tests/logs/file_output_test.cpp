#include "framework/logs/file_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::local;
using testing::read_file;
using testing::TestRecord;

class FileOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_time_zone("UTC"); }

  FileConfig config(std::string name = "app.log") {
    FileConfig c;
    c.filename = dir_.file(name);
    return c;
  }
  static void write(FileOutput& out, system_clock::time_point when, const std::string& text) {
    TestRecord r(6, when, "[I]  " + text);
    ASSERT_EQ(out.write(r.record), std::nullopt);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string file(const std::string& name) const { return read_file(dir_.file(name)); }

  testing::TempDir dir_;
  const system_clock::time_point noon_ = local(2026, 12, 19, 12, 0, 0);
};

using Names = std::vector<std::string>;

TEST_F(FileOutputTest, WritesTheTimeHeaderAndBaseText) {
  FileOutput out(config());
  write(out, local(2026, 12, 19, 16, 4, 7, 123), "first");
  write(out, local(2026, 12, 19, 16, 4, 8), "second");
  EXPECT_EQ(file("app.log"),
            "2026/12/19 16:04:07.123 [I]  first\n2026/12/19 16:04:08.000 [I]  second\n");
}

TEST_F(FileOutputTest, RotatesBeforeALineWouldPassMaxsize) {
  FileConfig c = config();
  const std::size_t line_size = std::string("2026/12/19 12:00:00.000 [I]  line-0\n").size();
  c.maxsize = static_cast<std::int64_t>(2 * line_size + 5);  // room for two lines
  FileOutput out(c);
  for (int i = 0; i < 5; ++i) write(out, noon_, "line-" + std::to_string(i));
  EXPECT_EQ(files(), (Names{"app.2026-12-19.001.log", "app.2026-12-19.002.log", "app.log"}));
  EXPECT_EQ(file("app.2026-12-19.001.log"),
            "2026/12/19 12:00:00.000 [I]  line-0\n2026/12/19 12:00:00.000 [I]  line-1\n");
  EXPECT_EQ(file("app.log"), "2026/12/19 12:00:00.000 [I]  line-4\n");
  for (const auto& name : files()) EXPECT_LE(fs::file_size(dir_.path() / name), c.maxsize);
}

TEST_F(FileOutputTest, RotatesByLinesAndNamesFilesWithoutExtension) {
  FileConfig c = config("plain");
  c.maxlines = 2;
  FileOutput out(c);
  for (int i = 0; i < 5; ++i) write(out, noon_, std::to_string(i));
  EXPECT_EQ(files(), (Names{"plain", "plain.2026-12-19.001", "plain.2026-12-19.002"}));
  EXPECT_EQ(file("plain.2026-12-19.002"),
            "2026/12/19 12:00:00.000 [I]  2\n2026/12/19 12:00:00.000 [I]  3\n");
}

TEST_F(FileOutputTest, RotatesAtTheDayBoundaryOfTheRecords) {
  FileOutput out(config());
  write(out, local(2026, 12, 19, 23, 59, 59, 999), "late");
  write(out, local(2026, 12, 20, 0, 0, 0), "early");
  EXPECT_EQ(files(), (Names{"app.2026-12-19.001.log", "app.log"}));
  EXPECT_EQ(file("app.2026-12-19.001.log"), "2026/12/19 23:59:59.999 [I]  late\n");
  EXPECT_EQ(file("app.log"), "2026/12/20 00:00:00.000 [I]  early\n");
}

TEST_F(FileOutputTest, HourlyRotationNamesTheHour) {
  FileConfig c = config();
  c.hourly = true;
  FileOutput out(c);
  write(out, local(2026, 12, 19, 16, 59, 0), "a");
  write(out, local(2026, 12, 19, 16, 59, 59), "b");
  write(out, local(2026, 12, 19, 17, 0, 0), "c");
  EXPECT_EQ(files(), (Names{"app.2026-12-19-16.001.log", "app.log"}));
  EXPECT_EQ(file("app.log"), "2026/12/19 17:00:00.000 [I]  c\n");
}

TEST_F(FileOutputTest, NoRotationWhenSwitchedOff) {
  FileConfig c = config();
  c.rotate = false;
  c.maxlines = 1;
  FileOutput out(c);
  write(out, noon_, "a");
  write(out, noon_ + days(3), "b");
  EXPECT_EQ(files(), Names{"app.log"});
}

TEST_F(FileOutputTest, RemovesDaysOlderThanMaxdays) {
  FileConfig c = config();
  c.maxdays = 2;
  FileOutput out(c);
  for (int day = 1; day <= 5; ++day) write(out, local(2026, 12, day, 12), "day");
  // On day 5, days 1 and 2 are more than two days old.
  EXPECT_EQ(files(), (Names{"app.2026-12-03.001.log", "app.2026-12-04.001.log", "app.log"}));
}

TEST_F(FileOutputTest, RemovesHoursOlderThanMaxhours) {
  FileConfig c = config();
  c.hourly = true;
  c.maxhours = 1;
  FileOutput out(c);
  for (int hour = 10; hour <= 13; ++hour) write(out, local(2026, 12, 19, hour), "hour");
  EXPECT_EQ(files(), (Names{"app.2026-12-19-12.001.log", "app.log"}));
}

TEST_F(FileOutputTest, KeepsTheNewestMaxfiles) {
  FileConfig c = config();
  c.maxlines = 1;
  c.maxfiles = 2;
  FileOutput out(c);
  for (int i = 0; i < 5; ++i) write(out, noon_, std::to_string(i));
  EXPECT_EQ(files(), (Names{"app.2026-12-19.003.log", "app.2026-12-19.004.log", "app.log"}));
  EXPECT_EQ(file("app.2026-12-19.004.log"), "2026/12/19 12:00:00.000 [I]  3\n");
}

TEST_F(FileOutputTest, AppliesPermissionsDespiteTheUmask) {
  const mode_t old_mask = ::umask(077);
  FileConfig c = config("a/b/app.log");
  c.perm = "0640";
  c.dirperm = "0751";
  c.rotateperm = "0404";
  c.maxlines = 1;
  {
    FileOutput out(c);
    write(out, noon_, "1");
    write(out, noon_, "2");
  }
  ::umask(old_mask);
  auto mode = [&](const std::string& name) {
    struct stat info {};
    ::stat(dir_.file(name).c_str(), &info);
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode("a"), 0751u);
  EXPECT_EQ(mode("a/b"), 0751u);
  EXPECT_EQ(mode("a/b/app.log"), 0640u);
  EXPECT_EQ(mode("a/b/app.2026-12-19.001.log"), 0404u);
}

TEST_F(FileOutputTest, ReopenedFileKeepsCountingItsLines) {
  FileConfig c = config();
  c.maxlines = 3;
  {
    FileOutput out(c);
    write(out, noon_, "1");
    write(out, noon_, "2");
  }
  // The reopened file's period is that of its last change.
  const timespec modified[2] = {{system_clock::to_time_t(noon_), 0},
                                {system_clock::to_time_t(noon_), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, c.filename.c_str(), modified, 0), 0);
  FileOutput again(c);
  write(again, noon_, "3");
  EXPECT_EQ(files(), Names{"app.log"});
  write(again, noon_, "4");
  EXPECT_EQ(files(), (Names{"app.2026-12-19.001.log", "app.log"}));
}

TEST_F(FileOutputTest, WriteAfterCloseFails) {
  FileOutput out(config());
  out.close();
  TestRecord r(6, noon_, "[I]  late");
  EXPECT_TRUE(out.write(r.record).has_value());
}

TEST(FileConfigTest, DecodesDefaultsAndRefusals) {
  const FileConfig c = FileConfig::parse(R"({"FileName": "x.log", "MaxLines": 5, "daily": false})");
  EXPECT_EQ(c.filename, "x.log");
  EXPECT_EQ(c.maxlines, 5);
  EXPECT_FALSE(c.daily);
  EXPECT_EQ(c.maxsize, 268435456);
  EXPECT_EQ(c.maxdays, 7);
  EXPECT_EQ(c.maxhours, 168);
  EXPECT_EQ(c.perm, "0660");
  auto error_of = [](const char* json) -> std::string {
    try {
      FileConfig::parse(json);
    } catch (const ConfigError& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(error_of(R"({"maxlines": 5})"), "jsonconfig must have filename");
  EXPECT_EQ(error_of(R"({"filename": "x", "formatter": "f"})"),
            "the formatter with name: f not found");
  EXPECT_EQ(error_of(R"({"filename": "x", "perm": "0999"})"),
            R"("perm" must be an octal file mode such as "0660", got "0999")");
  EXPECT_EQ(error_of(R"({"filename": 5})"), R"(json: "filename" must be a string, got number)");
}

TEST(FileOutputOpenTest, UnopenableFileIsAConfigError) {
  FileConfig c;
  c.filename = "/proc/larch-no-such-dir/app.log";
  EXPECT_THROW(FileOutput{c}, ConfigError);
}

}  // namespace
}  // namespace larch::logs
