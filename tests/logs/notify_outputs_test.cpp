#include "framework/logs/notify_outputs.h"

#include <gtest/gtest.h>

#include <functional>

namespace larch::logs {
namespace {

std::string error_of(const std::function<void()>& parse) {
  try {
    parse();
  } catch (const ConfigError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(NotifyOutputsTest, DecodeTheirKeys) {
  const SmtpConfig smtp = SmtpConfig::parse(
      R"({"host": "mail:25", "username": "u", "fromAddress": "a@b", "sendTos": ["x@y", "z@y"],
          "subject": "s", "level": 2})");
  EXPECT_EQ(smtp.fromAddress, "a@b");
  EXPECT_EQ(smtp.sendTos, (std::vector<std::string>{"x@y", "z@y"}));
  EXPECT_EQ(smtp.level, 2);
  const JianliaoConfig jianliao = JianliaoConfig::parse(
      R"({"webhookurl": "https://hook", "authorname": "a", "title": "t", "redirecturl": "r",
          "imageurl": "i"})");
  EXPECT_EQ(jianliao.imageurl, "i");
  EXPECT_EQ(jianliao.level, 7);
  EXPECT_EQ(SlackConfig::parse(R"({"WebhookURL": "https://hook"})").webhookurl, "https://hook");
}

TEST(NotifyOutputsTest, RefuseBadConfigurations) {
  EXPECT_EQ(error_of([] { SmtpConfig::parse(R"({"sendTos": ["x@y"]})"); }), "smtp: host is empty");
  EXPECT_EQ(error_of([] { SmtpConfig::parse(R"({"host": "h", "sendTos": "x@y"})"); }),
            R"(json: "sendTos" must be a list of strings, got string)");
  EXPECT_EQ(error_of([] { SlackConfig::parse("{}"); }), "slack: webhookurl is empty");
  EXPECT_EQ(error_of([] { JianliaoConfig::parse(R"({"title": "t"})"); }),
            "jianliao: webhookurl is empty");
  EXPECT_EQ(error_of([] { SlackConfig::parse(R"({"webhookurl": "u", "formatter": "x"})"); }),
            "the formatter with name: x not found");
}

}  // namespace
}  // namespace larch::logs
