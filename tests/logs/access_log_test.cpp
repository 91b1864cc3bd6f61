/*
 * Checks which paths count as static, how an access record becomes a line of text, and how such a
 * line reaches the log file. The fixture supplies one filled record, which tests alter before they
 * format it in the Apache or the JSON form and compare the text. The last test goes through the
 * shared logger, so it sets up a file output first and removes it before reading the file.
 */
#include "framework/logs/access_log.h"

#include <gtest/gtest.h>

#include "framework/logs/logger.h"
#include "framework/logs/time_header.h"
#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

using namespace std::chrono;

// The path is cleaned first, so "//static/./x" is compared as "/static/x". The prefix needs no
// slash after it, which is why "/staticfiles/x" matches, and case counts. /favicon.ico and
// /robots.txt match without being in the mapping.
TEST(StaticPathTest, MatchesCleanedPathsByPrefixBytes) {
  const std::map<std::string, std::string> defaults{{"/static", "static"}};
  const std::map<std::string, std::string> images{{"/img", "public/img"}};
  const std::tuple<std::string_view, const std::map<std::string, std::string>*, bool> cases[] = {
      {"/static/app.css", &defaults, true},
      {"/statistics", &defaults, false},  // "/stati" + "s": not the prefix
      {"/staticfiles/x", &defaults, true},
      {"//static/./x", &defaults, true},
      {"/favicon.ico", &defaults, true},
      {"/a/../favicon.ico", &defaults, true},
      {"/robots.txt/", &images, true},
      {"/", &defaults, false},
      {"/fortnite", &defaults, false},
      {"/Static/x", &defaults, false},
      {"/img/a.png", &images, true},
      {"/static/a.css", &images, false},
  };
  for (const auto& [path, mapping, expected] : cases) {
    EXPECT_EQ(is_static_path(path, *mapping), expected) << path;
  }
}

class AccessLineTest : public ::testing::Test {
 protected:
  AccessRecord record() const {
    AccessRecord r;
    r.remote_addr = "203.0.113.7";
    // 16:04:07 shows the twelve-hour clock, and the fraction .1234 shows that trailing zeros are
    // dropped.
    r.request_time = core::Time{sys_days(year{2026} / 12 / 19) + hours(16) + minutes(4) +
                                    seconds(7) + nanoseconds(123400000),
                                0};
    r.request_method = "GET";
    r.request_uri = "/search?q=<a>&b";
    r.server_protocol = "HTTP/1.1";
    r.host = "example.com";
    r.status = 200;
    r.body_bytes_sent = 0;
    // Appears as 0.000120 seconds in the Apache form and as 120000 nanoseconds in JSON.
    r.elapsed_time = microseconds(120);
    r.http_referrer = "http://ref/";
    r.http_user_agent = "curl/8.0 \"x\"";
    r.remote_user = "alice";
    return r;
  }
  static std::string line(const AccessRecord& r, std::string_view format) {
    std::string out;
    append_access_line(out, r, format);
    return out;
  }
};

TEST_F(AccessLineTest, ApacheForm) {
  EXPECT_EQ(line(record(), "APACHE_FORMAT"),
            "203.0.113.7 - - [19/Dec/2026 04:04:07] \"GET /search?q=<a>&b HTTP/1.1 200 0\" "
            "0.000120 http://ref/ curl/8.0 \"x\"");
}

// A record without a time prints as the first day of year 1, whose hour 0 reads 12. The empty
// referrer and agent would leave spaces at the end, which are trimmed.
TEST_F(AccessLineTest, ApacheEarlyRecordIsTrimmed) {
  AccessRecord r = record();
  r.request_time.reset();
  r.elapsed_time = {};
  r.status = 404;
  r.body_bytes_sent = -1;
  r.http_referrer = "";
  r.http_user_agent = "";
  EXPECT_EQ(line(r, "APACHE_FORMAT"),
            "203.0.113.7 - - [01/Jan/0001 12:00:00] \"GET /search?q=<a>&b HTTP/1.1 404 -1\" "
            "0.000000");
}

// Hours 0 and 12 both print as 12, and 13:00:05 prints as 01:00:05. The date is the local one, the
// 20th, though the UTC day is still the 19th at local midnight.
TEST_F(AccessLineTest, ApacheTwelveHourClockInTheRecordsZone) {
  const std::pair<nanoseconds, std::string> cases[] = {
      {hours(0), "[20/Dec/2026 12:00:00]"},
      {hours(12) + minutes(30), "[20/Dec/2026 12:30:00]"},
      {hours(13) + seconds(5), "[20/Dec/2026 01:00:05]"},
      {hours(23) + minutes(59), "[20/Dec/2026 11:59:00]"},
  };
  for (const auto& [local_time_of_day, expected] : cases) {
    AccessRecord r = record();
    // Local midnight at +05:30 is 18:30 UTC the day before.
    r.request_time =
        core::Time{sys_days(year{2026} / 12 / 19) + hours(18) + minutes(30) + local_time_of_day,
                   5 * 3600 + 1800};
    EXPECT_NE(line(r, "APACHE_FORMAT").find(expected), std::string::npos) << expected;
  }
}

// Comparing the whole text pins the order of the keys. Quotes are escaped, but < and & stay as
// they are.
TEST_F(AccessLineTest, JsonFormKeepsTheKeyOrder) {
  const std::string expected =
      R"({"remote_addr":"203.0.113.7","request_time":"2026-12-19T16:04:07.1234Z",)"
      R"("request_method":"GET","request":"GET /search?q=<a>&b HTTP/1.1",)"
      R"("server_protocol":"HTTP/1.1","host":"example.com","status":200,"body_bytes_sent":0,)"
      R"("elapsed_time":120000,"http_referrer":"http://ref/",)"
      R"("http_user_agent":"curl/8.0 \"x\"","remote_user":"alice"})";
  EXPECT_EQ(line(record(), "JSON_FORMAT"), expected);
  // The name of the format is matched with its case, so this one falls back to JSON, as the empty
  // name does in the next test.
  EXPECT_EQ(line(record(), "apache_format"), expected);
}

TEST_F(AccessLineTest, JsonTimes) {
  AccessRecord r = record();
  r.request_time.reset();
  EXPECT_NE(line(r, "").find(R"("request_time":"0001-01-01T00:00:00Z")"), std::string::npos);
  // 20:45 UTC less seven hours is 13:45; whole seconds print no fraction.
  r.request_time = core::Time{sys_days(year{2026} / 6 / 30) + hours(20) + minutes(45), -(7 * 3600)};
  EXPECT_NE(line(r, "").find(R"("request_time":"2026-06-30T13:45:00-07:00")"), std::string::npos);
  // A single nanosecond needs all nine digits.
  r.request_time = core::Time{sys_days(year{2026} / 6 / 30) + nanoseconds(1), 5 * 3600 + 1800};
  EXPECT_NE(line(r, "").find(R"("request_time":"2026-06-30T05:30:00.000000001+05:30")"),
            std::string::npos);
}

TEST(LocalTimeTest, CarriesTheZoneOffset) {
  // In this notation the sign is reversed: -5:30 means east of UTC, so the offset is +19800
  // seconds.
  testing::use_time_zone("XST-5:30");
  const auto when = system_clock::now();
  const core::Time local = local_time(when);
  // The zone applies to the whole process, so it is set back for the tests that follow.
  testing::use_time_zone("UTC");
  EXPECT_EQ(local.utc_offset_seconds, 5 * 3600 + 1800);
  // The zone adds an offset but doesn't move the instant.
  EXPECT_EQ(local.at, time_point_cast<nanoseconds>(when));
}

TEST(LogAccessTest, WritesAnEmergencyRecordAtTheCallersPosition) {
  testing::TempDir dir;
  // The record must reach the file even at level 0, which is why it is written as an emergency,
  // marked [M].
  const std::string config = R"({"filename": ")" + dir.file("a.log") + R"(", "level": 0})";
  ASSERT_EQ(logger().rebuild_outputs({{"file", config}}, true), std::nullopt);
  AccessRecord r;
  r.remote_addr = "127.0.0.1";
  r.request_method = "GET";
  // The %d must come out unchanged, which shows that the line isn't used as a format string.
  r.request_uri = "/%d";
  r.server_protocol = "HTTP/1.1";
  // The call has to stay on the very next line, since its number is part of the expected text; not
  // even a comment may come between them.
  const auto line = std::to_string(__LINE__ + 1);
  log_access(r, "APACHE_FORMAT");
  ASSERT_EQ(logger().rebuild_outputs({}, false), std::nullopt);
  const std::string text = testing::read_file(dir.file("a.log"));
  // The time at the start varies and is skipped. substr throws if its start lies beyond the end,
  // so the size is checked first.
  ASSERT_GT(text.size(), time_header_size);
  EXPECT_EQ(text.substr(time_header_size),
            "[M] [access_log_test.cpp:" + line +
                "]  127.0.0.1 - - [01/Jan/0001 12:00:00] \"GET /%d HTTP/1.1 200 0\" 0.000000\n");
}

}  // namespace
}  // namespace larch::logs
