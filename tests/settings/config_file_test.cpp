/*
 * Checks the way from the process's start path and run-mode variable to loaded settings: which
 * directories are searched, which file name is used, and what remains after a file is missing,
 * unreadable or malformed. LoadTest writes files into two temporary directories, runs load() on
 * fresh defaults and collects the settings, the error text and the number of output rebuilds.
 * EarlyReadTest does the like for early_read(), which finds its file through the process's working
 * directory and hands its messages to a callback. Both fixtures pin the run-mode variable, so the
 * surrounding environment cannot choose the file.
 */
#include "framework/settings/config_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/settings/config_parser.h"
#include "tests/settings/fixture.h"

namespace larch::settings {
namespace {

using testing::ScopedEnv;
using testing::ScopedWorkingDirectory;
using testing::TempDir;

TEST(FindDirectories, StartDirectoryIsTheCleanedAbsoluteDirectoryPart) {
  const TempDir dir;
  // Declared after dir so that it is destroyed first: the process leaves the directory before the
  // directory is removed.
  const ScopedWorkingDirectory cwd(dir.path());
  // Relative paths are resolved against the temporary directory: "./a/../b//larch-site" cleans to
  // b/larch-site, and dropping the last part leaves b. A trailing slash makes the last part empty,
  // so "a/b/" gives a/b and not a.
  const struct {
    std::string_view start_path;
    std::filesystem::path expected;
  } cases[] = {
      {"", dir.path()},
      {"larch-site", dir.path()},
      {"build/larch-site", dir.path() / "build"},
      {"./a/../b//larch-site", dir.path() / "b"},
      {"a/b/", dir.path() / "a/b"},
      {"/opt/site/bin/larch-site", "/opt/site/bin"},
      {"/larch-site", "/"},
  };
  for (const auto& c : cases) {
    const Directories found = find_directories(c.start_path);
    EXPECT_EQ(found.working, dir.path()) << c.start_path;
    EXPECT_EQ(found.start, c.expected) << c.start_path;
  }
}

TEST(StartPathOfProcess, IsTheFirstArgument) {
  // Only the end is compared, since the first argument may carry a directory in front. The test
  // depends on the binary's name.
  EXPECT_TRUE(start_path_of_process().ends_with("settings_tests")) << start_path_of_process();
}

TEST(ConfigFileName, FollowsTheRunModeVariable) {
  {
    const ScopedEnv unset(run_mode_variable, std::nullopt);
    EXPECT_EQ(config_file_name(), "app.conf");
  }
  {
    // An empty variable counts as unset; otherwise the name would come out as ".app.conf".
    const ScopedEnv empty(run_mode_variable, "");
    EXPECT_EQ(config_file_name(), "app.conf");
  }
  const ScopedEnv dev(run_mode_variable, "dev");
  EXPECT_EQ(config_file_name(), "dev.app.conf");
}

// A deployment: a working directory and a separate start directory.
class LoadTest : public ::testing::Test {
 protected:
  // What one load left behind. A field that no file sets keeps its default, and failure stays
  // empty unless load threw a ConfigError.
  struct Loaded {
    Settings settings = build_defaults();
    std::optional<std::string> failure;
    std::string standard_error;
    int rebuilds = 0;
  };

  Loaded load_now() {
    Loaded loaded;
    std::ostringstream errors;
    // The callback counts the call and reports success with an empty optional, so these tests
    // leave the real logger alone.
    const ApplyTargets targets{[&](const StringMap&, bool) {
                                 ++loaded.rebuilds;
                                 return std::optional<OutputRebuildFailure>();
                               },
                               errors};
    try {
      load(loaded.settings, {work_.path(), start_.path()}, in_force_, targets);
    } catch (const ConfigError& error) {
      loaded.failure = error.what();
    }
    loaded.standard_error = errors.str();
    return loaded;
  }

  TempDir work_;
  TempDir start_;
  // Starts with a key that no test file contains, so a lookup that comes back empty proves the
  // load replaced the configuration.
  Configuration in_force_{Sections{{"default", {{"stale", "yes"}}}}};
  ScopedEnv run_mode_{run_mode_variable, std::nullopt};
};

TEST_F(LoadTest, NoFileKeepsEveryDefaultAndInstallsTheEmptyConfiguration) {
  const ScopedEnv dev(run_mode_variable, "dev");
  work_.write("conf/app.conf", "HTTPPort = 1\n");  // not the dev file
  const Loaded loaded = load_now();
  EXPECT_FALSE(loaded.failure);
  // The variable says dev, yet the default stays: without a file the variable does not reach the
  // settings.
  EXPECT_EQ(loaded.settings.RunMode, "prod");
  EXPECT_EQ(loaded.settings.Listen.HTTPPort, 8080);
  EXPECT_EQ(loaded.rebuilds, 0);
  EXPECT_EQ(loaded.standard_error, "");
  EXPECT_EQ(in_force_.lookup("stale"), "");
}

TEST_F(LoadTest, WorkingDirectoryComesFirstThenTheStartDirectory) {
  start_.write("conf/app.conf", "HTTPPort = 2\n");
  EXPECT_EQ(load_now().settings.Listen.HTTPPort, 2);
  work_.write("conf/app.conf", "HTTPPort = 1\ngzipMinLength = 30\n");
  const Loaded loaded = load_now();
  EXPECT_EQ(loaded.settings.Listen.HTTPPort, 1);
  EXPECT_EQ(loaded.rebuilds, 1);
  // The fallback 20 differs from the file's 30, so 30 can only come from the installed
  // configuration.
  EXPECT_EQ(in_force_.integer_or(loaded.settings.RunMode, "gzipMinLength", 20), 30);
}

// Tests run as root, for whom a file without read permission stays readable:
// a directory and a path through a regular file show the same rule.
TEST_F(LoadTest, PresentButUnreadableStopsWithoutTryingTheStartDirectory) {
  start_.write("conf/app.conf", "HTTPPort = 2\n");
  // A directory can be opened but not read, so the first message starts with "read". Once conf is
  // a regular file, the path cannot be followed past it and the open itself fails.
  std::filesystem::create_directories(work_.path() / "conf/app.conf");
  Loaded loaded = load_now();
  ASSERT_TRUE(loaded.failure);
  EXPECT_EQ(*loaded.failure,
            "read " + (work_.path() / "conf/app.conf").string() + ": is a directory");

  std::filesystem::remove_all(work_.path() / "conf");
  work_.write("conf", "a regular file");
  loaded = load_now();
  ASSERT_TRUE(loaded.failure);
  EXPECT_EQ(*loaded.failure,
            "open " + (work_.path() / "conf/app.conf").string() + ": not a directory");
}

TEST_F(LoadTest, RunModeVariableNamesTheFileAndTheFinalRunMode) {
  const ScopedEnv dev(run_mode_variable, "dev");
  work_.write("conf/dev.app.conf",
              "RunMode = staging\nStaticDir = fromdefault\n"
              "[staging]\nHTTPPort = 7070\nStaticDir = fromstaging\n"
              "[dev]\nHTTPPort = 9090\nStaticDir = fromdev\n");
  const Loaded loaded = load_now();
  ASSERT_FALSE(loaded.failure) << *loaded.failure;
  EXPECT_EQ(loaded.settings.RunMode, "dev");
  // The port comes from [staging], because the file's own RunMode is in effect while that field is
  // read. StaticDir comes from [dev], so it is read once the variable has set the final run mode;
  // the bare word fromdev becomes the entry "/fromdev" to "fromdev".
  EXPECT_EQ(loaded.settings.Listen.HTTPPort, 7070);
  EXPECT_EQ(loaded.settings.WebConfig.StaticDir, (StringMap{{"/fromdev", "fromdev"}}));
}

TEST_F(LoadTest, ParseFailureStopsStartUp) {
  work_.write("conf/app.conf", "[dev] # comment\n");
  const Loaded loaded = load_now();
  ASSERT_TRUE(loaded.failure);
  EXPECT_EQ(*loaded.failure, "read the content error: \"[dev] # comment\", should key = val");
}

TEST(ProcessTargets, RebuildReportsTheLoggersFailure) {
  const auto failure = process_targets().rebuild_outputs({{"nosuch", "{}"}}, false);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->name, "nosuch");
  EXPECT_EQ(failure->config, "{}");
  EXPECT_EQ(failure->message, "logs: unknown adaptername \"nosuch\" (forgotten Register?)");
  EXPECT_FALSE(process_targets().rebuild_outputs({{"console", ""}}, false));
}

class EarlyReadTest : public ::testing::Test {
 protected:
  std::vector<std::string> read_now() {
    const ScopedWorkingDirectory cwd(dir_.path());
    std::vector<std::string> lines;
    // Each line is copied into a string, because a view need not stay valid after the callback
    // returns.
    early_read([&](std::string_view line) { lines.emplace_back(line); });
    return lines;
  }

  TempDir dir_;
  ScopedEnv run_mode_{run_mode_variable, "dev"};
};

TEST_F(EarlyReadTest, MissingFileGivesOneDebugLineWithTwoBlanksBeforeTheError) {
  dir_.write("conf/dev.app.conf", "a = 1\n");  // the early read ignores the run mode
  EXPECT_EQ(read_now(), (std::vector<std::string>{
                            "init global config instance failed. If you do not use this, just "
                            "ignore it.  open conf/app.conf: no such file or directory"}));
}

TEST_F(EarlyReadTest, ParsableFileLogsNothingAndBrokenFileLogsItsError) {
  dir_.write("conf/app.conf", "a = 1\n");
  EXPECT_TRUE(read_now().empty());
  // Replaces the earlier file, as the write truncates it.
  dir_.write("conf/app.conf", "broken\n");
  EXPECT_EQ(read_now(), (std::vector<std::string>{
                            "init global config instance failed. If you do not use this, just "
                            "ignore it.  read the content error: \"broken\", should key = val"}));
}

}  // namespace
}  // namespace larch::settings
