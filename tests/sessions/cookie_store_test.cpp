#include "framework/sessions/cookie_store.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/base64.h"

namespace larch::sessions {
namespace {

using std::chrono::seconds;

const Time t0{seconds(1'700'000'000)};
const std::string secret = "a secret of more than thirty-two characters";

class CookieStoreTest : public ::testing::Test {
 protected:
  CookieStore make(std::string_view key = secret, std::string name = "sid") {
    return CookieStore(key, std::move(name), format_, seconds(3600));
  }
  // A token for a session holding one value.
  std::string token_with(CookieStore& store, std::string_view value, Time at) {
    Session session;
    session.begin(format_.new_id(), nullptr);
    session.set("cart", value);
    return *store.write(session, at);
  }

  IdFormat format_{"", 16};
};

TEST_F(CookieStoreTest, TheWholeSessionTravelsInTheToken) {
  CookieStore store = make();
  const std::string id = format_.new_id();
  const std::string fresh = store.start(id, t0);
  EXPECT_EQ(
      fresh.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  Session session;
  ASSERT_TRUE(store.read(fresh, t0, session));
  EXPECT_EQ(session.id(), id);
  EXPECT_TRUE(session.data().empty());

  session.set("cart", "3 apples");
  const std::optional<std::string> changed = store.write(session, t0);
  ASSERT_TRUE(changed);
  Session again;
  ASSERT_TRUE(store.read(*changed, t0 + seconds(1), again));
  EXPECT_EQ(again.id(), id);
  EXPECT_EQ(again.get("cart"), "3 apples");
}

TEST_F(CookieStoreTest, TwoProcessesWithTheSameKeyAcceptEachOthersCookies) {
  CookieStore first = make();
  CookieStore second = make();
  const std::string from_first = token_with(first, "from the first", t0);
  const std::string from_second = token_with(second, "from the second", t0);
  Session session;
  ASSERT_TRUE(second.read(from_first, t0, session));
  EXPECT_EQ(session.get("cart"), "from the first");
  ASSERT_TRUE(first.read(from_second, t0, session));
  EXPECT_EQ(session.get("cart"), "from the second");
}

TEST_F(CookieStoreTest, TamperedTruncatedForeignOrExpiredTokensGiveNoSession) {
  CookieStore store = make();
  const std::string good = token_with(store, "x", t0);
  const std::string bytes = *core::decode_base64url(good);
  auto encoded = [](std::string_view raw) {
    std::string text;
    core::append_base64url(text, raw);
    return text;
  };
  auto flipped = [&](std::size_t at) {
    std::string raw = bytes;
    raw[at] = static_cast<char>(raw[at] ^ 0x01);
    return encoded(raw);
  };
  CookieStore other_key = make(secret + "!");
  CookieStore other_name = make(secret, "other");
  const struct {
    const char* what;
    std::string token;
    CookieStore* reader;
    Time now;
  } cases[] = {
      {"the version", flipped(0), &store, t0},
      {"the expiry", flipped(8), &store, t0},
      {"the nonce", flipped(9), &store, t0},
      {"the ciphertext", flipped(9 + 12 + 2), &store, t0},
      {"the tag", flipped(bytes.size() - 1), &store, t0},
      {"cut short", encoded(bytes.substr(0, bytes.size() - 1)), &store, t0},
      {"a byte more", encoded(bytes + "x"), &store, t0},
      {"no base64url", good.substr(0, good.size() - 1) + "=", &store, t0},
      {"empty", "", &store, t0},
      {"too long", good + std::string(CookieStore::max_token_size, 'A'), &store, t0},
      {"another key", good, &other_key, t0},
      {"another cookie name", good, &other_name, t0},
      {"expired", good, &store, t0 + seconds(3600)},
  };
  Session session;
  EXPECT_TRUE(store.read(good, t0 + seconds(3599), session));
  session.end();
  for (const auto& c : cases) {
    EXPECT_FALSE(c.reader->read(c.token, c.now, session)) << c.what;
    EXPECT_FALSE(session.active()) << c.what;
  }
}

TEST_F(CookieStoreTest, AValidCookieIsIssuedAgainOnlyAfterHalfItsLifetime) {
  CookieStore store = make();
  const std::string token = token_with(store, "x", t0);
  Session session;
  ASSERT_TRUE(store.read(token, t0 + seconds(1799), session));
  EXPECT_FALSE(session.changed());
  ASSERT_TRUE(store.read(token, t0 + seconds(1800), session));
  EXPECT_TRUE(session.changed());
}

TEST_F(CookieStoreTest, ASessionTooLargeForACookieIsAStoreError) {
  CookieStore store = make();
  Session session;
  session.begin(format_.new_id(), nullptr);
  session.set("big", std::string(3000, 'x'));
  EXPECT_THROW(store.write(session, t0), StoreError);
}

}  // namespace
}  // namespace larch::sessions
