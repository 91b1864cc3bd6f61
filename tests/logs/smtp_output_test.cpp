#include "framework/logs/smtp_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/logs/sending_output_fixture.h"
#include "tests/support/silent_listener.h"

namespace larch::logs {
namespace {

using namespace std::chrono;
using nlohmann::json;
using testing::CapturedOutput;

// The aiosmtpd sink of tests/support.
class SmtpSink : public larch::testing::RecordingSink {
 public:
  explicit SmtpSink(const std::vector<std::string>& options = {})
      : RecordingSink("smtp_sink.py", options) {}
};

class SmtpOutputTest : public testing::SendingOutputTest {
 protected:
  static SmtpConfig config(const std::string& host) {
    SmtpConfig config;
    config.host = host;
    config.fromAddress = "larch@example.com";
    config.sendTos = {"ops@example.com"};
    return config;
  }
};

TEST_F(SmtpOutputTest, MailsEachRecordFromTheSenderToEveryRecipient) {
  SmtpSink sink;
  ASSERT_STARTED(sink);
  SmtpConfig c = config(sink.address());
  c.sendTos = {"ops@example.com", "Night Desk <night@example.com>"};
  c.subject = "larch alert";
  const auto out = make_smtp_output(c);
  write(*out, "[E]  disk full\n  at the second line");
  settle(*out);

  const auto mails = sink.records(1);
  ASSERT_EQ(mails.size(), 1u);
  const json& mail = mails[0];
  EXPECT_EQ(mail["mail_from"], "larch@example.com");
  EXPECT_EQ(mail["rcpt_tos"], json({"ops@example.com", "night@example.com"}));
  EXPECT_EQ(mail["from"], "larch@example.com");
  EXPECT_EQ(mail["to"], "ops@example.com, Night Desk <night@example.com>");
  EXPECT_EQ(mail["subject"], "larch alert");
  EXPECT_EQ(mail["body"], "2026/12/19 16:04:07.123 [E]  disk full\r\n  at the second line\r\n");
  EXPECT_EQ(mail["tls"], false);
  EXPECT_EQ(mail["login"], nullptr);
}

// The record's text is outside input: it must not add header fields or recipients.
TEST_F(SmtpOutputTest, WithoutASubjectTheRecordsFirstLineIsTheSubjectAndNothingMore) {
  SmtpSink sink;
  ASSERT_STARTED(sink);
  const struct {
    std::string base_text;
    std::string subject;
  } cases[] = {
      {"[C]  panic in /fortnite\n  frame 1", "[C]  panic in /fortnite"},
      {"[E]  x\r\nBcc: thief@example.com", "[E]  x"},
      {"[E]  x\rBcc: thief@example.com\nmore", "[E]  x"},
      {"[W]  Größe überschritten: " + std::string(80, 'x') + " ✓", ""},
  };
  const auto out = make_smtp_output(config(sink.address()));
  for (const auto& c : cases) write(*out, c.base_text);
  settle(*out);

  const auto mails = sink.records(std::size(cases));
  ASSERT_EQ(mails.size(), std::size(cases));
  for (std::size_t i = 0; i < mails.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(mails[i]["subject"], c.subject.empty() ? c.base_text : c.subject) << i;
    EXPECT_EQ(mails[i]["rcpt_tos"], json({"ops@example.com"})) << i;
    for (const auto& name : mails[i]["header_names"]) EXPECT_NE(name, "Bcc") << i;
  }
}

TEST_F(SmtpOutputTest, UsesStartTlsAndLogsInWhenAUsernameIsGiven) {
  SmtpSink starttls(tls());
  ASSERT_STARTED(starttls);
  const auto plain = make_smtp_output(config(starttls.address()), trusting_the_test_authority());
  write(*plain, "[E]  over tls");
  settle(*plain);
  auto mails = starttls.records(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["tls"], true);
  EXPECT_EQ(mails[0]["login"], nullptr);

  std::vector<std::string> options = tls();
  options.insert(options.end(), {"--auth", "larch", "s3cret-pass"});
  SmtpSink authenticating(options);
  ASSERT_STARTED(authenticating);
  SmtpConfig c = config(authenticating.address());
  c.username = "larch";
  c.password = "s3cret-pass";
  const auto out = make_smtp_output(c, trusting_the_test_authority());
  write(*out, "[E]  logged in");
  settle(*out);
  mails = authenticating.records(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["tls"], true);
  EXPECT_EQ(mails[0]["login"], "larch");
  EXPECT_EQ(mails[0]["body"], "2026/12/19 16:04:07.123 [E]  logged in\r\n");
}

TEST_F(SmtpOutputTest, AFailureIsOneLineWithTheCauseAndNeverThePassword) {
  const struct {
    const char* name;
    std::vector<std::string> sink_options;
    bool trust;
    const char* cause;
  } cases[] = {
      {"wrong password", {"--auth", "larch", "right-pass"}, true, "Login denied"},
      {"untrusted certificate", {}, false, "SSL certificate problem"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = tls(c.trust ? "server" : "untrusted");
    options.insert(options.end(), c.sink_options.begin(), c.sink_options.end());
    SmtpSink sink(options);
    ASSERT_STARTED(sink);
    SmtpConfig smtp = config(sink.address());
    smtp.username = "larch";
    smtp.password = "wrong-pass-9";
    const std::string report = send_one(
        *make_smtp_output(smtp, c.trust ? trusting_the_test_authority() : TransferOptions()),
        "[E]  refused");
    EXPECT_TRUE(report.starts_with("unable to WriteMsg to adapter:smtp,error:")) << c.name;
    EXPECT_NE(report.find(c.cause), std::string::npos) << c.name << ": " << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << c.name << ": " << report;
    EXPECT_EQ(report.find("wrong-pass-9"), std::string::npos) << c.name;
    EXPECT_TRUE(sink.records(0, 0ms).empty()) << c.name;
  }
}

TEST_F(SmtpOutputTest, AServerThatNeverAnswersFailsAtTheTimeOutAndHoldsNoCall) {
  larch::testing::SilentListener silent;
  std::string report;
  steady_clock::duration until_failure{};
  nanoseconds slowest_call{};
  steady_clock::duration closing{};
  {
    CapturedOutput err(STDERR_FILENO);
    const auto out = make_smtp_output(config(silent.address()));
    const auto start = steady_clock::now();
    write(*out, "[E]  first");
    out->flush(start + 15s);
    until_failure = steady_clock::now() - start;
    // Now a send hangs again; logging calls only queue meanwhile.
    for (int i = 0; i < 200; ++i) {
      const auto before = steady_clock::now();
      write(*out, "[E]  record " + std::to_string(i));
      slowest_call = std::max<nanoseconds>(slowest_call, steady_clock::now() - before);
    }
    // Once the send is under way, libcurl would wait for the reply to the
    // end of the mail when the transfer is taken apart: close must not.
    std::this_thread::sleep_for(300ms);
    const auto before_close = steady_clock::now();
    out->close();
    closing = steady_clock::now() - before_close;
    report = err.text();
  }
  EXPECT_GE(until_failure, 4500ms);
  EXPECT_LT(until_failure, 10s);
  // Generous bounds, far below the 5 s time-out.
  EXPECT_LT(slowest_call, 100ms);
  EXPECT_LT(closing, 1s);
  const auto first_line = report.substr(0, report.find('\n'));
  EXPECT_TRUE(first_line.starts_with("unable to WriteMsg to adapter:smtp,error:")) << report;
  EXPECT_NE(first_line.find("timed out"), std::string::npos) << report;
  EXPECT_NE(report.find("error:closed with 200 records not sent\n"), std::string::npos) << report;
}

TEST_F(SmtpOutputTest, AFloodOfRecordsKeepsTheQueueWithinItsBound) {
  larch::testing::SilentListener silent;
  const auto out = make_smtp_output(config(silent.address()));
  constexpr std::uint64_t flood = 100000;
  const std::string text = "[E]  " + std::string(200, 'x');
  for (std::uint64_t i = 0; i < flood; ++i) write(*out, text);
  const QueueState state = out->state();
  const QueueLimits limits;
  EXPECT_EQ(state.records, limits.records);
  EXPECT_LE(state.bytes, limits.bytes);
  // Every record is queued, dropped and counted, or the one in flight.
  EXPECT_GE(state.dropped + state.records, flood - 1);
  EXPECT_LE(state.dropped + state.records, flood);
  CapturedOutput err(STDERR_FILENO);
  out->close();
}

TEST(SmtpConfigTest, DecodesItsKeysAndRefusesLineBreaksInHeaderValues) {
  const SmtpConfig smtp = SmtpConfig::parse(
      R"({"host": "mail:25", "username": "u", "fromAddress": "a@b", "sendTos": ["x@y", "z@y"],
          "subject": "s", "level": 2})");
  EXPECT_EQ(smtp.fromAddress, "a@b");
  EXPECT_EQ(smtp.sendTos, (std::vector<std::string>{"x@y", "z@y"}));
  EXPECT_EQ(smtp.level, 2);

  const std::pair<const char*, const char*> refused[] = {
      {R"({"sendTos": ["x@y"]})", "smtp: host is empty"},
      {R"({"host": "h", "sendTos": "x@y"})",
       R"(json: "sendTos" must be a list of strings, got string)"},
      {R"({"host": "h", "fromAddress": "a@b\r\nBcc: c@d"})",
       "smtp: fromAddress holds a line break"},
      {R"({"host": "h", "sendTos": ["x@y", "z@y\nRCPT TO:<c@d>"]})",
       "smtp: sendTos holds a line break"},
      {R"({"host": "h", "subject": "s\nBcc: c@d"})", "smtp: subject holds a line break"},
      {R"({"host": "h", "formatter": "x"})", "the formatter with name: x not found"},
  };
  for (const auto& [config, message] : refused) {
    try {
      SmtpConfig::parse(config);
      ADD_FAILURE() << config;
    } catch (const ConfigError& e) {
      EXPECT_EQ(std::string(e.what()), message) << config;
    }
  }
}

}  // namespace
}  // namespace larch::logs
