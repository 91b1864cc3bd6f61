#include "framework/sessions/session_table.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::sessions {
namespace {

using std::chrono::seconds;

const Time t0{seconds(1'000'000)};
constexpr std::size_t capacity = SessionTable::shard_count * 4;

std::string id(int n) { return "id" + std::to_string(n); }
SharedData data(std::string value) {
  return std::make_shared<const SessionData>(SessionData{{"v", std::move(value)}});
}

TEST(SessionTableTest, AFloodOfNewClientsStaysWithinTheFreshCapacity) {
  SessionTable table(seconds(3600), capacity);
  table.put("written", data("kept"), t0);
  for (int n = 0; n < 50 * static_cast<int>(capacity); ++n) table.add_fresh(id(n), t0);

  const SessionTable::Counts counts = table.counts();
  EXPECT_LE(counts.fresh, capacity);
  EXPECT_GE(counts.fresh, capacity / 2);
  EXPECT_EQ(counts.kept, 1u);
  // The oldest of the flood went first; the newest and the written session stay.
  EXPECT_FALSE(table.touch(id(0), t0));
  EXPECT_TRUE(table.touch(id(50 * capacity - 1), t0));
  EXPECT_EQ(**table.touch("written", t0), (SessionData{{"v", "kept"}}));
}

TEST(SessionTableTest, AReturningClientOutlastsAFloodThatEvictsAnIdleOne) {
  SessionTable table(seconds(3600), capacity);
  table.add_fresh("returning", t0);
  table.add_fresh("idle", t0);
  for (int n = 0; n < 10 * static_cast<int>(capacity); ++n) {
    table.add_fresh(id(n), t0);
    ASSERT_TRUE(table.touch("returning", t0)) << n;  // each visit makes it the newest
  }
  EXPECT_FALSE(table.touch("idle", t0));
  const std::optional<SharedData> returning = table.touch("returning", t0 + seconds(10));
  ASSERT_TRUE(returning);
  EXPECT_EQ(*returning, nullptr);  // a fresh session holds no data
}

TEST(SessionTableTest, ALifetimeAfterTheLastUseASessionIsGone) {
  SessionTable table(seconds(60), capacity);
  table.add_fresh("fresh", t0);
  table.put("kept", data("x"), t0);
  EXPECT_TRUE(table.touch("kept", t0 + seconds(59)));
  EXPECT_TRUE(table.touch("kept", t0 + seconds(118)));  // 59 s after its last use
  EXPECT_FALSE(table.touch("fresh", t0 + seconds(60)));
  EXPECT_FALSE(table.touch("kept", t0 + seconds(178)));
  EXPECT_EQ(table.counts().kept, 0u);
}

TEST(SessionTableTest, CollectRemovesOnlyExpiredSessions) {
  SessionTable table(seconds(60), 100 * SessionTable::shard_count);
  for (int n = 0; n < 2000; ++n) table.put(id(n), data("old"), t0);
  for (int n = 0; n < 100; ++n) table.add_fresh("new" + std::to_string(n), t0 + seconds(30));
  table.put("recent", data("new"), t0 + seconds(30));
  table.collect(t0 + seconds(60));
  EXPECT_EQ(table.counts().kept, 1u);
  EXPECT_EQ(table.counts().fresh, 100u);
  table.collect(t0 + seconds(90));
  EXPECT_EQ(table.counts().kept, 0u);
  EXPECT_EQ(table.counts().fresh, 0u);
}

TEST(SessionTableTest, WritingMovesAFreshSessionOutOfTheBoundedList) {
  SessionTable table(seconds(3600), SessionTable::shard_count);
  table.add_fresh("client", t0);
  table.put("client", data("cart"), t0);
  for (int n = 0; n < 5000; ++n) table.add_fresh(id(n), t0);
  EXPECT_EQ(**table.touch("client", t0), (SessionData{{"v", "cart"}}));
  table.erase("client");
  EXPECT_FALSE(table.touch("client", t0));
}

}  // namespace
}  // namespace larch::sessions
