#include "framework/admin/secrets.h"

#include <gtest/gtest.h>

namespace larch::admin {
namespace {

TEST(SecretsTest, MasksSecretMembersOfConfigurationsAtAnyDepth) {
  struct Case {
    const char* configuration;
    const char* shown;
  };
  const Case cases[] = {
      {R"({"host":"mail:25","username":"ops","password":"hunter2"})",
       R"({"host":"mail:25","username":"ops","password":"******"})"},
      {R"({"webhookurl":"https://hooks.example/T0/B0/XYZ","level":3})",
       R"({"webhookurl":"******","level":3})"},
      {R"({"Password":"a","apiKey":"b","client_secret":"c","Token":"d"})",
       R"({"Password":"******","apiKey":"******","client_secret":"******","Token":"******"})"},
      {R"({"conn":{"auth":{"password":"p"}},"list":[{"secret":1}]})",
       R"({"conn":{"auth":{"password":"******"}},"list":[{"secret":"******"}]})"},
      {R"({"password":{"nested":"whole"}})", R"({"password":"******"})"},
      {R"({"filename":"logs/app.log","level":7})", R"({"filename":"logs/app.log","level":7})"},
      {"", ""},
      {"user:hunter2@tcp(db:3306)/sessions", "******"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mask_configuration(c.configuration), c.shown) << c.configuration;
  }
}

TEST(SecretsTest, TheKeyAndTheSessionStoreConfigurationAreSecretFields) {
  EXPECT_TRUE(is_secret_field("XSRFKey"));
  EXPECT_TRUE(is_secret_field("SessionProviderConfig"));
  EXPECT_FALSE(is_secret_field("HTTPSKeyFile"));  // a file name, not the key
  EXPECT_FALSE(is_secret_field("SessionName"));
}

}  // namespace
}  // namespace larch::admin
