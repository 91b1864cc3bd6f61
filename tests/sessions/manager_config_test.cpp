#include "framework/sessions/manager_config.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace larch::sessions {
namespace {

settings::Settings configured() {
  settings::Settings settings = settings::build_defaults();
  settings::SessionSettings& group = settings.WebConfig.Session;
  group.SessionOn = true;
  group.SessionProvider = "file";
  group.SessionName = "sid";
  group.SessionAutoSetCookie = false;
  group.SessionGCMaxLifetime = 120;
  group.SessionDisableHTTPOnly = true;
  group.SessionCookieLifeTime = 30;
  group.SessionProviderConfig = "/var/sessions";
  group.SessionDomain = "example.org";
  group.SessionEnableSidInHTTPHeader = true;
  group.SessionNameInHTTPHeader = "X-Sid";
  group.SessionEnableSidInURLQuery = true;
  group.SessionIDPrefix = "app-";
  group.SessionCookieSameSite = 3;
  settings.Listen.EnableHTTPS = true;
  return settings;
}

// Every field as text, so that a difference shows which field it is.
std::string describe(const ManagerConfig& c) {
  std::ostringstream out;
  out << "provider=" << c.provider << " cookie_name=" << c.cookie_name
      << " enable_set_cookie=" << c.enable_set_cookie << " gc_lifetime=" << c.gc_lifetime
      << " max_lifetime=" << c.max_lifetime << " disable_http_only=" << c.disable_http_only
      << " secure=" << c.secure << " cookie_lifetime=" << c.cookie_lifetime
      << " provider_config=" << c.provider_config << " domain=" << c.domain
      << " session_id_length=" << c.session_id_length
      << " enable_sid_in_http_header=" << c.enable_sid_in_http_header
      << " session_name_in_http_header=" << c.session_name_in_http_header
      << " enable_sid_in_url_query=" << c.enable_sid_in_url_query
      << " session_id_prefix=" << c.session_id_prefix << " cookie_same_site=" << c.cookie_same_site;
  return out.str();
}

TEST(ManagerConfigTest, TheGroupGivesEveryField) {
  EXPECT_EQ(describe(read_manager_config(configured(), "")),
            describe({.provider = "file",
                      .cookie_name = "sid",
                      .enable_set_cookie = false,
                      .gc_lifetime = 120,
                      .max_lifetime = 120,
                      .disable_http_only = true,
                      .secure = true,
                      .cookie_lifetime = 30,
                      .provider_config = "/var/sessions",
                      .domain = "example.org",
                      .session_id_length = 16,
                      .enable_sid_in_http_header = true,
                      .session_name_in_http_header = "X-Sid",
                      .enable_sid_in_url_query = true,
                      .session_id_prefix = "app-",
                      .cookie_same_site = 3}));
}

TEST(ManagerConfigTest, SessionConfigTakesThePlaceOfTheGroup) {
  const ManagerConfig config = read_manager_config(configured(), R"({
      "cookieName": "json_sid", "enableSetCookie": true, "gclifetime": 10, "maxLifetime": 90,
      "disableHTTPOnly": false, "secure": false, "cookieLifeTime": 5,
      "providerConfig": "/tmp/s", "domain": "json.example", "sessionIDLength": 32,
      "EnableSidInHTTPHeader": false, "SessionNameInHTTPHeader": "X-Json",
      "EnableSidInURLQuery": false, "sessionIDPrefix": "j_", "cookieSameSite": 2,
      "unknown": [1, 2]})");
  EXPECT_EQ(describe(config), describe({.provider = "file",  // always `SessionProvider`
                                        .cookie_name = "json_sid",
                                        .enable_set_cookie = true,
                                        .gc_lifetime = 10,
                                        .max_lifetime = 90,
                                        .disable_http_only = false,
                                        .secure = false,
                                        .cookie_lifetime = 5,
                                        .provider_config = "/tmp/s",
                                        .domain = "json.example",
                                        .session_id_length = 32,
                                        .enable_sid_in_http_header = false,
                                        .session_name_in_http_header = "X-Json",
                                        .enable_sid_in_url_query = false,
                                        .session_id_prefix = "j_",
                                        .cookie_same_site = 2}));
}

TEST(ManagerConfigTest, KeysSessionConfigLeavesOutKeepTheirDefaults) {
  const ManagerConfig config = read_manager_config(configured(), R"({"gclifetime": 50})");
  const ManagerConfig defaults = read_manager_config(settings::build_defaults(), "");
  EXPECT_EQ(config.cookie_name, defaults.cookie_name);
  EXPECT_TRUE(config.enable_set_cookie);
  EXPECT_EQ(config.max_lifetime, 50);  // follows gclifetime when not given
  EXPECT_TRUE(config.secure);          // follows EnableHTTPS
  EXPECT_EQ(config.provider_config, "");
  EXPECT_EQ(config.session_id_prefix, "");
}

TEST(ManagerConfigTest, FewerThan128RandomBitsAreNeverUsed) {
  EXPECT_EQ(read_manager_config(configured(), R"({"sessionIDLength": 4})").session_id_length, 16);
}

TEST(ManagerConfigTest, WhatTheManagerCannotUseStopsStartUpNamingTheCause) {
  const struct {
    const char* session_config;
    const char* cause;
  } cases[] = {
      {R"({"cookieName": )", "sessionConfig is not valid JSON (at byte 16)"},
      {R"(["cookieName"])", "sessionConfig must be a JSON object"},
      {R"("text")", "sessionConfig must be a JSON object"},
      {R"({"cookieName": 7})", "sessionConfig: \"cookieName\" must be a string"},
      {R"({"enableSetCookie": "yes"})", "sessionConfig: \"enableSetCookie\" must be true or false"},
      {R"({"gclifetime": 1.5})", "sessionConfig: \"gclifetime\" must be a whole number"},
      {R"({"cookieSameSite": 18446744073709551615})",
       "sessionConfig: \"cookieSameSite\" must be a whole number"},
      {R"({"cookieName": ""})", "is not a token"},
      {R"({"cookieName": "a;b"})", "is not a token"},
      {R"({"cookieName": "a b"})", "is not a token"},
      {R"({"EnableSidInHTTPHeader": true, "SessionNameInHTTPHeader": "X:Sid"})", "is not a token"},
      {R"({"domain": "a.example; Secure"})", "is not a domain"},
      {R"({"gclifetime": 0})", "at least one second"},
      {R"({"sessionIDPrefix": "../"})", "must be at most 64 of"},
      {R"({"sessionIDLength": 65})", "is above 64 bytes"},
  };
  for (const auto& c : cases) {
    try {
      read_manager_config(configured(), c.session_config);
      ADD_FAILURE() << "accepted: " << c.session_config;
    } catch (const SetupError& error) {
      EXPECT_NE(std::string(error.what()).find(c.cause), std::string::npos)
          << c.session_config << " -> " << error.what();
    }
  }
}

TEST(ManagerConfigTest, AParseErrorNeverQuotesTheText) {
  try {
    read_manager_config(configured(), R"({"providerConfig": "{\"securityKey\": \"hunter2hunter2)");
    ADD_FAILURE();
  } catch (const SetupError& error) {
    EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace larch::sessions
