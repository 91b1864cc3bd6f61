#include "framework/logs/logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "tests/logs/log_test_support.h"
#include "tests/support/silent_listener.h"

namespace larch::logs {
namespace {

using testing::CapturedOutput;
using testing::TempDir;
using Outputs = std::map<std::string, std::string>;

// "2026/12/21 17:30:37.123 " and a coloured or bare tag.
const std::string header = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} )";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void expect_lines(const std::string& text, const std::vector<std::string>& patterns) {
  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), patterns.size()) << text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(header + patterns[i]))) << lines[i];
  }
}

std::string file_config(const TempDir& dir, const std::string& extra = "") {
  return R"({"filename": ")" + dir.file("app.log") + "\"" + extra + "}";
}

TEST(LoggerTest, AttachesTheConsoleOnceAtTheFirstRecord) {
  Logger log;
  CapturedOutput out(STDOUT_FILENO);
  log.write(level_info, Message("http server Running on http://%s"), {});
  log.write(level_debug, "second", {});
  expect_lines(out.text(), {R"(\x1b\[1;34m\[I\]\x1b\[0m  http server Running on http://%s)",
                            R"(\x1b\[1;44m\[D\]\x1b\[0m  second)"});
}

TEST(LoggerTest, PositionFollowsFileLineNumAfterARebuild) {
  Logger log;
  ASSERT_EQ(log.rebuild_outputs({{"console", R"({"color": false})"}}, true), std::nullopt);
  CapturedOutput out(STDOUT_FILENO);
  const auto line = std::to_string(__LINE__ + 1);
  log.write(level_warning, Message("careful"), {});
  ASSERT_EQ(log.rebuild_outputs({{"console", R"({"color": false})"}}, false), std::nullopt);
  log.write(level_warning, Message("careful"), {});
  expect_lines(out.text(),
               {R"(\[W\] \[logger_test\.cpp:)" + line + R"(\]  careful)", R"(\[W\]  careful)"});
}

TEST(LoggerTest, RebuildReportsTheFirstFailure) {
  struct Case {
    Outputs outputs;
    std::string name, message;
  };
  const Case cases[] = {
      {{{"syslog", "{}"}}, "syslog", R"(logs: unknown adaptername "syslog" (forgotten Register?))"},
      {{{"console", R"({"level": "3"})"}},
       "console",
       R"(json: "level" must be an integer, got string)"},
      {{{"console", R"({"formatter": "json"})"}},
       "console",
       "the formatter with name: json not found"},
      {{{"file", R"({"maxlines": 3})"}}, "file", "jsonconfig must have filename"},
      {{{"multifile", "{}"}}, "multifile", "jsonconfig must have filename"},
  };
  for (const auto& c : cases) {
    Logger log;
    const auto failure = log.rebuild_outputs(c.outputs, true);
    ASSERT_TRUE(failure.has_value()) << c.name;
    EXPECT_EQ(failure->name, c.name);
    EXPECT_EQ(failure->config, c.outputs.begin()->second);
    EXPECT_EQ(failure->message, c.message);
  }
  Logger log;
  const auto broken = log.rebuild_outputs({{"console", "{level: 3}"}}, true);
  ASSERT_TRUE(broken.has_value());
  EXPECT_TRUE(broken->message.starts_with("json: parse error at line 1, column 2:"))
      << broken->message;
}

TEST(LoggerTest, EmptyOutputsReattachTheConsoleAtTheNextRecord) {
  Logger log;
  ASSERT_EQ(log.rebuild_outputs({}, true), std::nullopt);
  CapturedOutput out(STDOUT_FILENO);
  log.write(level_error, "again", {});
  log.write(level_error, "once", {});
  expect_lines(out.text(), {R"(\x1b\[1;31m\[E\]\x1b\[0m \[logger_test\.cpp:\d+\]  again)",
                            R"(\x1b\[1;31m\[E\]\x1b\[0m \[logger_test\.cpp:\d+\]  once)"});
}

TEST(LoggerTest, FileOnlyLeavesStandardOutputSilent) {
  TempDir dir;
  Logger log;
  ASSERT_EQ(log.rebuild_outputs({{"file", file_config(dir)}}, false), std::nullopt);
  CapturedOutput out(STDOUT_FILENO);
  log.write(level_info, "to the file", {});
  EXPECT_EQ(out.text(), "");
  expect_lines(testing::read_file(dir.file("app.log")), {R"(\[I\]  to the file)"});
}

TEST(LoggerTest, OutputLevelDropsLeveledRecordsButNotUnfilteredOnes) {
  Logger log;
  ASSERT_EQ(log.rebuild_outputs({{"console", R"({"level": 3, "color": false})"}}, false),
            std::nullopt);
  CapturedOutput out(STDOUT_FILENO);
  const core::Value args[] = {core::Value(3)};
  log.write(level_warning, "dropped", {});
  log.write(level_error, "kept", args);
  log.write_unfiltered(Message("[HTTP] access 100%"));
  expect_lines(out.text(), {R"(\[E\]  kept 3)", R"(\[M\]  \[HTTP\] access 100%)"});
}

TEST(LoggerTest, FailedOutputIsReportedAndTheOthersStillWrite) {
  TempDir dir;
  const std::string refused = testing::unused_loopback_address();
  Logger log;
  ASSERT_EQ(log.rebuild_outputs({{"conn", R"({"net": "tcp", "addr": ")" + refused + "\"}"},
                                 {"file", file_config(dir)}},
                                false),
            std::nullopt);
  CapturedOutput err(STDERR_FILENO);
  log.write(level_info, "still written", {});
  EXPECT_EQ(err.text(), "unable to WriteMsg to adapter:conn,error:dial tcp " + refused +
                            ": Connection refused\n");
  expect_lines(testing::read_file(dir.file("app.log")), {R"(\[I\]  still written)"});
}

TEST(LoggerTest, ConcurrentRecordsNeverMixWithinALine) {
  Logger log;
  CapturedOutput out(STDOUT_FILENO);
  const std::string a(2000, 'a'), b(2000, 'b');
  auto writer = [&](const std::string& body) {
    const core::Value args[] = {core::Value::static_text(body)};
    for (int i = 0; i < 300; ++i) log.write(level_info, "%s", args);
  };
  std::thread first(writer, a), second(writer, b);
  first.join();
  second.join();
  const auto lines = lines_of(out.text());
  ASSERT_EQ(lines.size(), 600u);
  for (const auto& line : lines) {
    const std::string_view body = std::string_view(line).substr(line.size() - 2000);
    ASSERT_TRUE(body == a || body == b);
    ASSERT_EQ(line.size(), 24 + std::string("\x1b[1;34m[I]\x1b[0m  ").size() + 2000);
  }
}

// The free functions log to the process-wide logger with the caller's position.
TEST(LoggerTest, LevelFunctionsCaptureTheCallSite) {
  TempDir dir;
  ASSERT_EQ(logger().rebuild_outputs({{"file", file_config(dir)}}, true), std::nullopt);
  const auto line = std::to_string(__LINE__ + 1);
  critical("ListenAndServe: ",
           std::runtime_error("listen tcp :8080: bind: address already in use"));
  warning("%d%% done", 50);
  trace("traced");
  ASSERT_EQ(logger().rebuild_outputs({}, false), std::nullopt);
  expect_lines(
      testing::read_file(dir.file("app.log")),
      {R"(\[C\] \[logger_test\.cpp:)" + line +
           R"(\]  ListenAndServe:  listen tcp :8080: bind: address already in use)",
       R"(\[W\] \[logger_test\.cpp:\d+\]  50% done)", R"(\[D\] \[logger_test\.cpp:\d+\]  traced)"});
}

// The threads of this process, from /proc.
int thread_count() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// The mail and web-hook outputs send from threads of their own: peers that
// refuse or never answer must hold no logging call, and the end of the
// logger's outputs is bounded and leaves no thread behind.
TEST(LoggerTest, DeadPeersHoldNoLoggingCallAndTheEndIsBounded) {
  larch::testing::SilentListener silent_mail, silent_hook;
  const std::string refused = testing::unused_loopback_address();
  const int threads_before = thread_count();
  Logger log;
  CapturedOutput err(STDERR_FILENO);
  ASSERT_EQ(log.rebuild_outputs(
                {{"smtp", R"({"host": ")" + silent_mail.address() + R"(", "sendTos": ["a@b"]})"},
                 {"slack", R"({"webhookurl": "http://)" + refused + R"(/hook"})"},
                 {"jianliao", R"({"webhookurl": "http://)" + silent_hook.address() + R"(/"})"}},
                false),
            std::nullopt);
  const int threads_serving = thread_count();
  std::chrono::nanoseconds slowest{};
  for (int i = 0; i < 300; ++i) {
    const core::Value args[] = {core::Value(i)};
    const auto before = std::chrono::steady_clock::now();
    log.write(level_error, Message("record %d"), args);
    slowest =
        std::max<std::chrono::nanoseconds>(slowest, std::chrono::steady_clock::now() - before);
  }
  const auto before_end = std::chrono::steady_clock::now();
  log.close_outputs();
  const auto ending = std::chrono::steady_clock::now() - before_end;
  const int threads_after = thread_count();
  const std::string report = err.text();

  EXPECT_LT(slowest, std::chrono::milliseconds(100));  // generous: a call only queues
  EXPECT_LT(ending, Logger::flush_bound + std::chrono::seconds(2));
  EXPECT_EQ(threads_serving, threads_before + 3);
  EXPECT_EQ(threads_after, threads_before);
  EXPECT_NE(report.find("unable to WriteMsg to adapter:slack,error:Failed to connect to 127.0.0.1"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("unable to WriteMsg to adapter:smtp,error:closed with "), std::string::npos)
      << report;
}

TEST(LoggerTest, RebuildingStopsTheThreadsOfTheOutputsItReplaces) {
  const int threads_before = thread_count();
  Logger log;
  ASSERT_EQ(
      log.rebuild_outputs({{"slack", R"({"webhookurl": "https://hooks.example.com/x"})"}}, false),
      std::nullopt);
  EXPECT_EQ(thread_count(), threads_before + 1);
  ASSERT_EQ(log.rebuild_outputs({{"console", ""}}, false), std::nullopt);
  EXPECT_EQ(thread_count(), threads_before);
}

}  // namespace
}  // namespace larch::logs
