#include "framework/admin/settings_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace larch::admin {
namespace {

// A record whose every secret is set to a text that must never be shown.
settings::Settings record_with_secrets() {
  settings::Settings record = settings::build_defaults();
  record.WebConfig.XSRFKey = "xsrf-secret-1";
  record.WebConfig.Session.SessionProviderConfig = "redis://:session-secret-2@db:6379/0";
  record.Log.Outputs = {
      {"console", ""},
      {"smtp", R"({"host":"mail:25","username":"ops","password":"smtp-secret-3"})"},
      {"slack", R"({"webhookurl":"https://hooks.example/slack-secret-4"})"},
      {"jianliao", R"({"webhookurl":"https://hooks.example/jianliao-secret-5","title":"t"})"},
  };
  record.AppName = "<shop>";
  return record;
}

TEST(SettingsPageTest, ShowsNoSecretInEitherForm) {
  settings::Settings record = record_with_secrets();
  const SettingsPage page = make_settings_page(record);
  for (const char* secret : {"xsrf-secret-1", "session-secret-2", "smtp-secret-3", "slack-secret-4",
                             "jianliao-secret-5"}) {
    EXPECT_EQ(page.html.find(secret), std::string::npos) << secret;
    EXPECT_EQ(page.json.find(secret), std::string::npos) << secret;
  }
  const nlohmann::json json = nlohmann::json::parse(page.json);
  EXPECT_EQ(json["XSRFKey"], "******");
  EXPECT_EQ(json["SessionProviderConfig"], "******");
  EXPECT_EQ(nlohmann::json::parse(json["Outputs"]["smtp"].get<std::string>())["password"],
            "******");
  EXPECT_EQ(nlohmann::json::parse(json["Outputs"]["smtp"].get<std::string>())["username"], "ops");
  EXPECT_EQ(json["Outputs"]["console"], "");
}

TEST(SettingsPageTest, ListsEveryFieldOfTheTableWithItsValue) {
  settings::Settings record = record_with_secrets();
  record.Listen.HTTPPort = 9090;
  const SettingsPage page = make_settings_page(record);
  const nlohmann::json json = nlohmann::json::parse(page.json);
  for (const settings::FieldDescriptor& field : settings::field_table()) {
    if (field.type == settings::FieldType::Group) {
      EXPECT_FALSE(json.contains(field.name)) << field.name;
    } else {
      EXPECT_TRUE(json.contains(field.name)) << field.name;
    }
  }
  EXPECT_EQ(json["HTTPPort"], 9090);
  EXPECT_EQ(json["EnableHTTP"], true);
  EXPECT_EQ(json["StaticDir"], (nlohmann::json{{"/static", "static"}}));
  EXPECT_EQ(json["StaticExtensionsToGzip"], (nlohmann::json{".css", ".js"}));
  EXPECT_EQ(json["XSRFExpire"], 0);
  EXPECT_NE(page.html.find("<td>Listen.HTTPPort</td><td>int</td><td>9090</td>"), std::string::npos);
  EXPECT_NE(page.html.find("<td>&lt;shop&gt;</td>"), std::string::npos);
}

TEST(SettingsPageTest, AnUnsetSecretShowsAsEmpty) {
  settings::Settings record = settings::build_defaults();
  const nlohmann::json json = nlohmann::json::parse(make_settings_page(record).json);
  EXPECT_EQ(json["XSRFKey"], "");
  EXPECT_EQ(json["SessionProviderConfig"], "");
}

}  // namespace
}  // namespace larch::admin
