#include "framework/logs/dev_request_line.h"

#include <gtest/gtest.h>

#include "framework/logs/logger.h"
#include "framework/logs/time_header.h"
#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

using namespace std::chrono;

const std::string green = "\x1b[97;42m", white = "\x1b[90;47m", yellow = "\x1b[97;43m",
                  red = "\x1b[97;41m", blue = "\x1b[97;44m", magenta = "\x1b[97;45m",
                  cyan = "\x1b[97;46m", reset = "\x1b[0m";

TEST(DevColoursTest, StatusColours) {
  const std::pair<int, std::string> cases[] = {
      {199, red},   {200, green},  {204, green},  {299, green},  {300, white}, {302, white},
      {399, white}, {400, yellow}, {404, yellow}, {499, yellow}, {500, red},   {0, red}};
  for (const auto& [status, colour] : cases) EXPECT_EQ(status_colour(status), colour) << status;
}

TEST(DevColoursTest, MethodColours) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"GET", blue},      {"POST", cyan},      {"PUT", yellow},    {"DELETE", red},
      {"PATCH", green},   {"HEAD", magenta},   {"OPTIONS", white}, {"get", reset},
      {"CONNECT", reset}, {"PROPFIND", reset}, {"FOO", reset}};
  for (const auto& [method, colour] : cases) EXPECT_EQ(method_colour(method), colour) << method;
}

std::string line_of(const DevRequest& request) {
  std::string out;
  append_dev_request_line(out, request);
  return out;
}

TEST(DevRequestLineTest, BuildsTheLinePieceByPiece) {
  struct Case {
    const char* name;
    DevRequest request;
    std::string expected;
  };
  const Case cases[] = {
      {"GET / matched",
       {"", "127.0.0.1:51000", 200, nanoseconds(512300), true, "/", "GET", "/"},
       "|      127.0.0.1|" + green + " 200 " + reset + "|      512.3µs|   match|" + blue +
           " GET     " + reset + " /     r:/"},
      {"no route",
       {"", "127.0.0.1:51000", 404, nanoseconds(0), false, "", "GET", "/nothing"},
       "|      127.0.0.1|" + yellow + " 404 " + reset + "|           0s| nomatch|" + blue +
           " GET     " + reset + " /nothing"},
      {"suffix retry shows the path as received",
       {"", "127.0.0.1:51000", 200, milliseconds(1) + microseconds(500), true, "/fortnite", "GET",
        "/fortnite.json"},
       "|      127.0.0.1|" + green + " 200 " + reset + "|        1.5ms|   match|" + blue +
           " GET     " + reset + " /fortnite.json   r:/fortnite"},
      {"unknown method",
       {"", "127.0.0.1:51000", 405, nanoseconds(850), false, "", "FOO", "/"},
       "|      127.0.0.1|" + yellow + " 405 " + reset + "|        850ns| nomatch|" + reset +
           " FOO     " + reset + " /  "},
      {"long method in full",
       {"", "127.0.0.1:51000", 404, seconds(75), false, "", "PROPFIND", "/x"},
       "|      127.0.0.1|" + yellow + " 404 " + reset + "|        1m15s| nomatch|" + reset +
           " PROPFIND " + reset + " /x "},
      {"HEAD on a route",
       {"", "127.0.0.1:51000", 405, hours(2) + milliseconds(250), true, "/", "HEAD", "/"},
       "|      127.0.0.1|" + yellow + " 405 " + reset + "|    2h0m0.25s|   match|" + magenta +
           " HEAD    " + reset + " /     r:/"},
      {"static answer: match without route",
       {"203.0.113.7 , 10.0.0.1", "127.0.0.1:51000", 200, nanoseconds(0), true, "", "GET",
        "/static/a.css"},
       "|   203.0.113.7 |" + green + " 200 " + reset + "|           0s|   match|" + blue +
           " GET     " + reset + " /static/a.css"},
  };
  for (const auto& c : cases) EXPECT_EQ(line_of(c.request), c.expected) << c.name;
}

TEST(DevRequestLineTest, LogsADebugRecordWithALiteralPercent) {
  testing::TempDir dir;
  ASSERT_EQ(
      logger().rebuild_outputs({{"file", R"({"filename": ")" + dir.file("a.log") + "\"}"}}, true),
      std::nullopt);
  const auto line = std::to_string(__LINE__ + 1);
  log_dev_request({"", "10.0.0.9:1", 200, nanoseconds(1), true, "", "GET", "/100%d"});
  ASSERT_EQ(logger().rebuild_outputs({}, false), std::nullopt);
  const std::string text = testing::read_file(dir.file("a.log"));
  ASSERT_GT(text.size(), time_header_size);
  EXPECT_EQ(text.substr(time_header_size),
            "[D] [dev_request_line_test.cpp:" + line + "]  |       10.0.0.9|" + green + " 200 " +
                reset + "|          1ns|   match|" + blue + " GET     " + reset + " /100%d\n");
}

}  // namespace
}  // namespace larch::logs
