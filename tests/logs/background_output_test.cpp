#include "framework/logs/background_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

using namespace std::chrono;
using testing::CapturedOutput;
using testing::TestRecord;

// What the output handed to its sender, and a gate the test opens. While the
// gate is shut a send waits there, or until the output stops it.
struct Peer {
  std::mutex lock;
  std::condition_variable_any changed;
  bool open = true;
  bool in_send = false;
  std::optional<std::string> failure;
  std::vector<std::string> lines;
  std::thread::id thread;

  BackgroundOutput::Send sender() {
    return [this](const QueuedRecord& record, std::stop_token stop) -> std::optional<std::string> {
      std::unique_lock guard(lock);
      in_send = true;
      changed.notify_all();
      if (!changed.wait(guard, stop, [this] { return open; })) return "stopped in the middle";
      in_send = false;
      lines.push_back(record.line);
      thread = std::this_thread::get_id();
      return failure;
    };
  }
  void set_open(bool value) {
    std::lock_guard guard(lock);
    open = value;
    changed.notify_all();
  }
  // Waits until the output's thread is inside a send.
  bool sending() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 5s, [this] { return in_send; });
  }
  std::vector<std::string> sent() {
    std::lock_guard guard(lock);
    return lines;
  }
};

class BackgroundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_time_zone("UTC"); }

  std::optional<std::string> write(BackgroundOutput& out, const std::string& text) {
    TestRecord r(3, when_, "[E]  " + text);
    return out.write(r.record);
  }
  static std::string line(const std::string& text) {
    return "2026/12/19 16:04:07.123 [E]  " + text;
  }
  static steady_clock::time_point in(milliseconds delay) { return steady_clock::now() + delay; }

  Peer peer_;
  const system_clock::time_point when_ = testing::local(2026, 12, 19, 16, 4, 7, 123);
};

TEST_F(BackgroundOutputTest, SendsTheRecordsInOrderFromAThreadOfItsOwn) {
  BackgroundOutput out("test", 7, peer_.sender());
  for (const char* text : {"one", "two", "three"}) EXPECT_EQ(write(out, text), std::nullopt);
  out.flush(in(5s));
  EXPECT_EQ(peer_.sent(), (std::vector<std::string>{line("one"), line("two"), line("three")}));
  EXPECT_NE(peer_.thread, std::this_thread::get_id());
  EXPECT_EQ(out.state().records, 0u);
}

TEST_F(BackgroundOutputTest, AFullQueueDropsItsOldestRecordsAndReportsHowMany) {
  const std::size_t one = line("r0").size();
  const struct {
    QueueLimits limits;
    std::vector<std::string> delivered;
  } cases[] = {
      {{.records = 3}, {"r0", "r4", "r5", "r6"}},
      {{.records = 100, .bytes = 2 * one}, {"r0", "r5", "r6"}},
      // The newest record stays even when it alone is over the byte bound.
      {{.records = 100, .bytes = one / 2}, {"r0", "r6"}},
  };
  for (const auto& c : cases) {
    Peer peer;
    std::string report;
    {
      CapturedOutput err(STDERR_FILENO);
      BackgroundOutput out("test", 7, peer.sender(), c.limits);
      peer.set_open(false);
      write(out, "r0");
      ASSERT_TRUE(peer.sending());
      for (int i = 1; i <= 6; ++i) write(out, "r" + std::to_string(i));
      const QueueState held = out.state();
      EXPECT_EQ(held.records, c.delivered.size() - 1);
      EXPECT_EQ(held.bytes, held.records * one);
      EXPECT_EQ(held.dropped, 7 - c.delivered.size());
      peer.set_open(true);
      out.flush(in(5s));
      out.close();
      report = err.text();
    }
    std::vector<std::string> expected;
    for (const auto& text : c.delivered) expected.push_back(line(text));
    EXPECT_EQ(peer.sent(), expected) << c.limits.records << " " << c.limits.bytes;
    EXPECT_EQ(report, "unable to WriteMsg to adapter:test,error:the queue was full: " +
                          std::to_string(7 - c.delivered.size()) + " records dropped\n");
  }
}

TEST_F(BackgroundOutputTest, FlushWaitsForTheQueueButNotPastItsDeadline) {
  BackgroundOutput out("test", 7, peer_.sender());
  peer_.set_open(false);
  write(out, "held");
  ASSERT_TRUE(peer_.sending());
  const auto start = steady_clock::now();
  out.flush(in(200ms));
  const auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, 190ms);
  EXPECT_LT(waited, 2s);
  EXPECT_TRUE(peer_.sent().empty());

  peer_.set_open(true);
  out.flush(in(5s));
  EXPECT_EQ(peer_.sent(), std::vector<std::string>{line("held")});
}

TEST_F(BackgroundOutputTest, CloseStopsASendAtOnceAndCountsWhatWasNotSent) {
  std::string report;
  std::optional<std::string> after_close;
  steady_clock::duration closing{};
  {
    CapturedOutput err(STDERR_FILENO);
    BackgroundOutput out("test", 7, peer_.sender());
    peer_.set_open(false);
    for (const char* text : {"a", "b", "c"}) write(out, text);
    ASSERT_TRUE(peer_.sending());
    const auto start = steady_clock::now();
    out.close();
    closing = steady_clock::now() - start;
    after_close = write(out, "late");
    report = err.text();
  }
  EXPECT_LT(closing, 1s);
  EXPECT_TRUE(peer_.sent().empty());
  // The interrupted send is counted with the two queued ones, not reported as a failure.
  EXPECT_EQ(report, "unable to WriteMsg to adapter:test,error:closed with 3 records not sent\n");
  EXPECT_EQ(after_close, "the test output is closed");
}

TEST_F(BackgroundOutputTest, EachFailedSendIsReportedWithTheOutputName) {
  peer_.failure = "550 mailbox unavailable";
  std::string report;
  {
    CapturedOutput err(STDERR_FILENO);
    BackgroundOutput out("smtp", 7, peer_.sender());
    write(out, "one");
    write(out, "two");
    out.flush(in(5s));
    out.close();
    report = err.text();
  }
  EXPECT_EQ(report,
            "unable to WriteMsg to adapter:smtp,error:550 mailbox unavailable\n"
            "unable to WriteMsg to adapter:smtp,error:550 mailbox unavailable\n");
  EXPECT_EQ(peer_.sent().size(), 2u);
}

}  // namespace
}  // namespace larch::logs
