#include "framework/sessions/setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/sessions/cookie_store.h"
#include "framework/sessions/file_store.h"
#include "framework/sessions/memory_store.h"
#include "tests/support/temp_dir.h"

namespace larch::sessions {
namespace {

const std::string secret = "0123456789abcdef0123456789abcdef-secret";

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(text);
  return out;
}

ManagerConfig with_store(std::string provider, std::string provider_config) {
  ManagerConfig config = read_manager_config(settings::build_defaults(), "");
  config.provider = std::move(provider);
  config.provider_config = std::move(provider_config);
  return config;
}

TEST(SetupTest, EachProviderGivesItsStore) {
  testing::TempDir temp;
  EXPECT_NE(dynamic_cast<MemoryStore*>(make_store(with_store("memory", "")).get()), nullptr);
  EXPECT_NE(dynamic_cast<FileStore*>(make_store(with_store("file", temp.path().string())).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<CookieStore*>(
                make_store(with_store("cookie", R"({"securityKey": ")" + secret + "\"}")).get()),
            nullptr);
}

TEST(SetupTest, AStoreThatCannotBeSetUpStopsStartUpNamingTheCauseNotTheSecret) {
  testing::TempDir temp;
  std::ofstream(temp.path() / "plain") << "x";
  const struct {
    const char* provider;
    std::string provider_config;
    const char* cause;
  } cases[] = {
      {"redis", "", "unknown SessionProvider \"redis\""},
      {"Memory", "", "unknown SessionProvider \"Memory\""},
      {"file", "", "needs a directory"},
      {"file", (temp.path() / "plain").string(), "is not a directory"},
      {"file", (temp.path() / "plain" / "below").string(), "cannot create the directory"},
      {"cookie", "", "not valid JSON"},
      {"cookie", secret, "not valid JSON"},
      {"cookie", "{}", "needs SessionProviderConfig"},
      {"cookie", R"({"securityKey": 12345678901234567890123456789012345})",
       "needs SessionProviderConfig"},
      {"cookie", R"({"securityKey": "short-secret-1234567890"})", "at least 32 characters"},
      // 31 characters in 62 bytes are still too few.
      {"cookie", R"({"securityKey": ")" + repeated("\xc3\xa9", 31) + "\"}",
       "at least 32 characters"},
  };
  for (const auto& c : cases) {
    try {
      make_store(with_store(c.provider, c.provider_config));
      ADD_FAILURE() << "accepted: " << c.provider << " " << c.provider_config;
    } catch (const SetupError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(c.cause), std::string::npos) << text;
      EXPECT_EQ(text.find("short-secret"), std::string::npos) << text;
      EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace larch::sessions
