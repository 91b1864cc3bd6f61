#include "framework/logs/error_log.h"

#include <gtest/gtest.h>

#include "framework/logs/logger.h"
#include "framework/logs/time_header.h"
#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

TEST(ErrorLogTest, WritesLevelZeroRecordsWithThePrefix) {
  testing::TempDir dir;
  const std::string config = R"({"filename": ")" + dir.file("app.log") + R"(", "level": 0})";
  ASSERT_EQ(logger().rebuild_outputs({{"file", config}}, false), std::nullopt);
  const auto error_log = http_error_log();
  error_log("http: TLS handshake error from 10.1.2.3:5000: EOF\n");
  error_log("http: panic serving 1.2.3.4:5: boom\nstack line 1\nstack 100%\n\n");
  error_log("no line feed");
  ASSERT_EQ(logger().rebuild_outputs({}, false), std::nullopt);

  const std::string text = testing::read_file(dir.file("app.log"));
  const std::string expected[] = {
      "[M]  [HTTP] http: TLS handshake error from 10.1.2.3:5000: EOF\n",
      "[M]  [HTTP] http: panic serving 1.2.3.4:5: boom\nstack line 1\nstack 100%\n\n",
      "[M]  [HTTP] no line feed\n",
  };
  std::size_t at = 0;
  for (const auto& record : expected) {
    ASSERT_LE(at + time_header_size + record.size(), text.size()) << text;
    EXPECT_EQ(text.substr(at + time_header_size, record.size()), record);
    at += time_header_size + record.size();
  }
  EXPECT_EQ(at, text.size());
}

}  // namespace
}  // namespace larch::logs
