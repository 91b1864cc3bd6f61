#include "framework/sessions/collector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/sessions/memory_store.h"
#include "tests/support/captured_output.h"

namespace larch::sessions {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

const Time t0{seconds(1'700'000'000)};

// Waits, bounded, until the condition holds.
template <typename Condition>
bool eventually(Condition condition) {
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(5ms)) {
    if (condition()) return true;
  }
  return condition();
}

TEST(CollectorTest, RemovesExpiredSessionsInTheBackground) {
  MemoryStore store(IdFormat("", 16), seconds(60));
  std::atomic<std::int64_t> now{t0.time_since_epoch().count()};
  Clock clock = [&now] { return Time(seconds(now.load())); };
  Session session;
  session.begin(IdFormat("", 16).new_id(), nullptr);
  session.set("k", "v");
  store.write(session, t0);
  store.start(IdFormat("", 16).new_id(), t0);

  Collector collector(store, 10ms, clock);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(store.counts().kept, 1u);  // not expired yet: left alone
  now = (t0 + seconds(60)).time_since_epoch().count();
  EXPECT_TRUE(eventually([&] { return store.counts().kept == 0 && store.counts().fresh == 0; }));
}

class FailingStore final : public SessionStore {
 public:
  std::string start(std::string_view id, Time) override { return std::string(id); }
  bool read(std::string_view, Time, Session&) override { return false; }
  std::optional<std::string> write(const Session&, Time) override { return std::nullopt; }
  void destroy(std::string_view) override {}
  void collect(Time) override {
    ++collections;
    throw StoreError("session: the disk is gone");
  }
  std::atomic<int> collections{0};
};

TEST(CollectorTest, AFailingCollectionIsLoggedAndTriedAgain) {
  FailingStore store;
  testing::CapturedOutput out;
  {
    Collector collector(store, 5ms, system_now);
    EXPECT_TRUE(eventually([&] { return store.collections >= 3; }));
  }
  const std::string text = out.text();
  EXPECT_NE(text.find("[E]"), std::string::npos) << text;
  EXPECT_NE(text.find("session: the disk is gone"), std::string::npos) << text;
}

TEST(CollectorTest, RunsEveryGcLifetimeButAtLeastOnceAMinute) {
  EXPECT_EQ(Collector::interval_for(5), 5s);
  EXPECT_EQ(Collector::interval_for(3600), 60s);
}

}  // namespace
}  // namespace larch::sessions
