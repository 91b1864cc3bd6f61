#include "framework/sessions/session.h"

#include <gtest/gtest.h>

namespace larch::sessions {
namespace {

SharedData stored(SessionData data) { return std::make_shared<const SessionData>(std::move(data)); }

TEST(SessionTest, ChangesNeverReachTheDataTheStoreHolds) {
  const SharedData held = stored({{"user", "ada"}});
  Session session;
  session.begin("id", held);
  EXPECT_EQ(session.get("user"), "ada");
  EXPECT_FALSE(session.changed());

  session.set("user", "grace");
  session.set("role", "admin");
  session.erase("missing");
  EXPECT_TRUE(session.changed());
  EXPECT_EQ(session.get("user"), "grace");
  EXPECT_EQ(session.get("role"), "admin");
  EXPECT_EQ(*held, (SessionData{{"user", "ada"}}));

  // Once its data has been handed on, a further change copies again.
  const SharedData saved = session.shared_data();
  session.erase("role");
  EXPECT_EQ(saved->size(), 2u);
  EXPECT_EQ(session.data(), (SessionData{{"user", "grace"}}));
}

TEST(SessionTest, OnlyRealChangesMarkTheSession) {
  Session session;
  session.begin("id", nullptr);
  session.erase("absent");
  session.clear();
  EXPECT_FALSE(session.changed());
  EXPECT_FALSE(session.get("absent"));

  session.begin("id", stored({{"a", "1"}}));
  session.clear();
  EXPECT_TRUE(session.changed());
  EXPECT_TRUE(session.data().empty());

  // A store may ask for a session to be saved again unchanged.
  session.begin("id", nullptr, true);
  EXPECT_TRUE(session.changed());
}

TEST(SessionTest, EndAndBeginLeaveNothingOfTheLastRequest) {
  Session session;
  session.begin("first", stored({{"a", "1"}}));
  session.set("b", "2");
  session.destroy();
  EXPECT_TRUE(session.destroyed());
  session.end();
  EXPECT_FALSE(session.active());

  session.begin("second", nullptr);
  EXPECT_TRUE(session.active());
  EXPECT_EQ(session.id(), "second");
  EXPECT_FALSE(session.changed());
  EXPECT_FALSE(session.destroyed());
  EXPECT_TRUE(session.data().empty());
}

}  // namespace
}  // namespace larch::sessions
