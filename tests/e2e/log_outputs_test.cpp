// The mail and web-hook log outputs of the real executable, against peers
// on loopback: dead ones must cost requests nothing, and what the outputs
// hold when the process ends normally is still sent.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/site_process.h"
#include "tests/support/recording_sink.h"
#include "tests/support/silent_listener.h"

namespace larch::e2e {
namespace {

std::string running_line(int port) {
  return "http server Running on http://:" + std::to_string(port);
}

TEST(LogOutputsTest, DeadLogPeersSlowNoRequestAndTheServerKeepsServing) {
  testing::SilentListener silent_mail, silent_hook;
  const int refused = free_port();
  const int port = free_port();
  // In the "dev" run mode every request logs a line, which each output queues.
  Deployment site("HTTPPort = " + std::to_string(port) +
                  "\nRunMode = dev\nLogOutputs = console,{\"color\": false};"
                  "smtp,{\"host\": \"" +
                  silent_mail.address() +
                  "\", \"sendTos\": [\"ops@example.com\"]};"
                  "slack,{\"webhookurl\": \"http://127.0.0.1:" +
                  std::to_string(refused) +
                  "/hook\"};"
                  "jianliao,{\"webhookurl\": \"http://" +
                  silent_hook.address() + "/hook\"}\n");
  site.start();
  ASSERT_TRUE(site.wait_for_output(running_line(port))) << site.stdout_text() << site.stderr_text();

  std::chrono::steady_clock::duration slowest{};
  for (int i = 0; i < 30; ++i) {
    const auto before = std::chrono::steady_clock::now();
    Answer answer(round_trip(port, request("GET", "/")));
    slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
    ASSERT_EQ(answer.status_line(), "HTTP/1.1 200 OK") << i;
  }
  // Generous: a request of a few milliseconds must not wait for a 5 s time-out.
  EXPECT_LT(slowest, 1s);
  EXPECT_TRUE(contains(site.stdout_text(), "|   match|"));
  EXPECT_TRUE(contains(site.stderr_text(),
                       "unable to WriteMsg to adapter:slack,error:Failed to connect to 127.0.0.1"))
      << site.stderr_text();
}

TEST(LogOutputsTest, AListenFailureIsMailedBeforeTheProcessEnds) {
  testing::RecordingSink sink("smtp_sink.py");
  ASSERT_TRUE(sink.started()) << sink.failure();
  const int port = free_port();
  const int blocker = occupy(port);
  ASSERT_GE(blocker, 0);
  Deployment site("HTTPPort = " + std::to_string(port) +
                  "\nLogOutputs = console,;smtp,{\"host\": \"" + sink.address() +
                  "\", \"fromAddress\": \"larch@example.com\", \"sendTos\": "
                  "[\"ops@example.com\"], \"level\": 2}\n");
  site.start();
  EXPECT_EQ(site.wait_for_exit(10s), 0);
  ::close(blocker);

  // Only the critical line passes the output's level; it goes out at the end.
  const auto mails = sink.records(1, 0ms);
  ASSERT_EQ(mails.size(), 1u) << site.stderr_text();
  EXPECT_EQ(mails[0]["mail_from"], "larch@example.com");
  EXPECT_EQ(mails[0]["rcpt_tos"], nlohmann::json({"ops@example.com"}));
  const std::string subject = mails[0]["subject"];
  EXPECT_TRUE(subject.starts_with("[C] [")) << subject;
  EXPECT_TRUE(contains(subject, "]  ListenAndServe:  listen tcp :")) << subject;
  EXPECT_TRUE(contains(mails[0]["body"].get<std::string>(), "bind: address already in use"));
  EXPECT_EQ(site.stderr_text(), "");
}

}  // namespace
}  // namespace larch::e2e
