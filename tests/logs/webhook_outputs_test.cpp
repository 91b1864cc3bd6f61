#include "framework/logs/webhook_outputs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/logs/sending_output_fixture.h"

namespace larch::logs {
namespace {

using namespace std::chrono;
using nlohmann::json;
using WebhookSink = larch::testing::RecordingSink;

class WebhookOutputsTest : public testing::SendingOutputTest {
 protected:
  static std::string url(const WebhookSink& sink, const std::string& scheme = "http") {
    return scheme + "://127.0.0.1:" + std::to_string(sink.port()) + "/services/T0/B0/token";
  }
  static SlackConfig slack(std::string url) {
    SlackConfig config;
    config.webhookurl = std::move(url);
    return config;
  }
};

TEST_F(WebhookOutputsTest, SlackPostsTheRecordAsTheTextOfAJsonObject) {
  WebhookSink sink("webhook_sink.py");
  ASSERT_STARTED(sink);
  const auto out = make_slack_output(slack(url(sink)));
  write(*out, R"([E]  "quoted" \ and é)");
  // Bytes that are not UTF-8 must still make valid JSON.
  write(*out, "[E]  bad \xff byte");
  settle(*out);

  const auto posts = sink.records(2);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["path"], "/services/T0/B0/token");
  EXPECT_EQ(posts[0]["content_type"], "application/json");
  EXPECT_EQ(json::parse(posts[0]["body"].get<std::string>()),
            json({{"text", R"(2026/12/19 16:04:07.123 [E]  "quoted" \ and é)"}}));
  EXPECT_EQ(json::parse(posts[1]["body"].get<std::string>()),
            json({{"text", "2026/12/19 16:04:07.123 [E]  bad \xef\xbf\xbd byte"}}));
}

TEST_F(WebhookOutputsTest, JianliaoPostsItsConfiguredFieldsWithTheRecord) {
  WebhookSink sink("webhook_sink.py");
  ASSERT_STARTED(sink);
  JianliaoConfig config;
  config.webhookurl = url(sink);
  config.authorname = "larch";
  config.title = "site errors";
  config.redirecturl = "https://example.com/logs";
  config.imageurl = "https://example.com/larch.png";
  const auto out = make_jianliao_output(config);
  write(*out, "[C]  panic\n  frame 1");
  settle(*out);

  const auto posts = sink.records(1);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["content_type"], "application/json");
  EXPECT_EQ(json::parse(posts[0]["body"].get<std::string>()),
            json({{"authorName", "larch"},
                  {"title", "site errors"},
                  {"text", "2026/12/19 16:04:07.123 [C]  panic\n  frame 1"},
                  {"redirectUrl", "https://example.com/logs"},
                  {"imageUrl", "https://example.com/larch.png"}}));
}

TEST_F(WebhookOutputsTest, HttpsPeersAreVerified) {
  WebhookSink sink("webhook_sink.py", tls());
  ASSERT_STARTED(sink);
  const std::string untrusted = send_one(*make_slack_output(slack(url(sink, "https"))), "[E]  a");
  EXPECT_TRUE(untrusted.starts_with("unable to WriteMsg to adapter:slack,error:SSL certificate"))
      << untrusted;
  EXPECT_TRUE(sink.records(0, 0ms).empty());

  EXPECT_EQ(send_one(*make_slack_output(slack(url(sink, "https")), trusting_the_test_authority()),
                     "[E]  b"),
            "");
  const auto posts = sink.records(1);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0]["body"].get<std::string>())["text"],
            "2026/12/19 16:04:07.123 [E]  b");
}

TEST_F(WebhookOutputsTest, AFailureNamesTheCauseAndNeverTheUrl) {
  WebhookSink refusing("webhook_sink.py", {"--status", "500"});
  ASSERT_STARTED(refusing);
  const std::string closed_port = testing::unused_loopback_address();
  const struct {
    std::string url;
    const char* cause;
  } cases[] = {
      {url(refusing), "the web hook answered with status 500"},
      {"http://larch:hook-secret@" + closed_port + "/hook/tok-123", "Failed to connect"},
  };
  for (const auto& c : cases) {
    const std::string report = send_one(*make_slack_output(slack(c.url)), "[E]  x");
    EXPECT_TRUE(report.starts_with("unable to WriteMsg to adapter:slack,error:")) << report;
    EXPECT_NE(report.find(c.cause), std::string::npos) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    for (const char* secret : {"hook-secret", "tok-123", "/services/"}) {
      EXPECT_EQ(report.find(secret), std::string::npos) << report;
    }
  }
}

TEST(WebhookConfigTest, DecodesTheirKeys) {
  const JianliaoConfig jianliao = JianliaoConfig::parse(
      R"({"webhookurl": "https://hook", "authorname": "a", "title": "t", "redirecturl": "r",
          "imageurl": "i"})");
  EXPECT_EQ(jianliao.authorname, "a");
  EXPECT_EQ(jianliao.imageurl, "i");
  EXPECT_EQ(jianliao.level, 7);
  EXPECT_EQ(SlackConfig::parse(R"({"WebhookURL": "https://hook"})").webhookurl, "https://hook");
}

TEST(WebhookConfigTest, TakesHttpsAndPlainHttpOnlyToALoopbackHost) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://hooks.example.com/services/x", ""},
      {"http://127.0.0.1:8080/hook", ""},
      {"http://localhost/hook", ""},
      {"http://[::1]:8080/hook", ""},
      {"", "slack: webhookurl is empty"},
      {"http://hooks.example.com/hook",
       "slack: webhookurl must be https (plain http only to a loopback host)"},
      {"ftp://127.0.0.1/hook",
       "slack: webhookurl must be https (plain http only to a loopback host)"},
      {"https://", "slack: webhookurl is not a URL"},
  };
  for (const auto& [url, error] : cases) {
    std::string got;
    try {
      SlackConfig::parse(json({{"webhookurl", url}}).dump());
    } catch (const ConfigError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, error) << url;
  }
  try {
    JianliaoConfig::parse(R"({"title": "t"})");
    ADD_FAILURE();
  } catch (const ConfigError& e) {
    EXPECT_EQ(std::string(e.what()), "jianliao: webhookurl is empty");
  }
  try {
    SlackConfig::parse(R"({"webhookurl": "u", "formatter": "x"})");
    ADD_FAILURE();
  } catch (const ConfigError& e) {
    EXPECT_EQ(std::string(e.what()), "the formatter with name: x not found");
  }
}

}  // namespace
}  // namespace larch::logs
