#include "framework/sessions/memory_store.h"

#include <gtest/gtest.h>

namespace larch::sessions {
namespace {

using std::chrono::seconds;

const Time t0{seconds(2'000'000)};

class MemoryStoreTest : public ::testing::Test {
 protected:
  IdFormat format_{"", 16};
  MemoryStore store_{format_, seconds(60), 1024};
};

TEST_F(MemoryStoreTest, KeepsWhatWasWrittenUntilItsLifetimeHasPassed) {
  const std::string id = format_.new_id();
  EXPECT_EQ(store_.start(id, t0), id);

  Session session;
  ASSERT_TRUE(store_.read(id, t0, session));
  session.set("user", "ada");
  EXPECT_EQ(store_.write(session, t0), std::nullopt);  // the token stays the id

  Session again;
  ASSERT_TRUE(store_.read(id, t0 + seconds(59), again));
  EXPECT_EQ(again.id(), id);
  EXPECT_EQ(again.get("user"), "ada");
  EXPECT_FALSE(again.changed());
  EXPECT_FALSE(store_.read(id, t0 + seconds(59 + 60), again));
}

TEST_F(MemoryStoreTest, ReadsOnlyIdsOfItsOwnForm) {
  const std::string id = format_.new_id();
  store_.start(id, t0);
  std::string upper = id;
  upper[0] = 'A';
  Session session;
  for (const std::string& token : {upper, id + "0", id.substr(1), std::string("../../x")}) {
    EXPECT_FALSE(store_.read(token, t0, session)) << token;
  }
  EXPECT_FALSE(session.active());
  EXPECT_FALSE(store_.read(format_.new_id(), t0, session));  // well formed, never started
}

TEST_F(MemoryStoreTest, DestroyAndCollectForgetSessions) {
  const std::string gone = format_.new_id();
  const std::string expired = format_.new_id();
  const std::string live = format_.new_id();
  store_.start(gone, t0);
  store_.start(expired, t0);
  store_.start(live, t0 + seconds(30));
  store_.destroy(gone);
  store_.collect(t0 + seconds(60));
  EXPECT_EQ(store_.counts().fresh, 1u);
  Session session;
  EXPECT_FALSE(store_.read(gone, t0 + seconds(1), session));
  EXPECT_TRUE(store_.read(live, t0 + seconds(60), session));
}

}  // namespace
}  // namespace larch::sessions
