#pragma once
// What the session manager is given: from the settings' `Session` group, or
// from "sessionConfig", a JSON object that takes the group's place when it is
// set and not empty. Keys that "sessionConfig" leaves out keep their defaults
// ("secure" follows `EnableHTTPS`); unknown keys are ignored. Anything that
// the manager or its store cannot use throws SetupError, whose text names
// the cause and never repeats a secret.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/settings/settings.h"

namespace larch::sessions {

class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ManagerConfig {
  std::string provider;                     // `SessionProvider`: "memory", "file" or "cookie"
  std::string cookie_name;                  // "cookieName"
  bool enable_set_cookie = true;            // "enableSetCookie"
  std::int64_t gc_lifetime = 3600;          // "gclifetime": seconds between collections
  std::int64_t max_lifetime = 3600;         // "maxLifetime": seconds from last use to the end
  bool disable_http_only = false;           // "disableHTTPOnly"
  bool secure = false;                      // "secure"
  std::int64_t cookie_lifetime = 0;         // "cookieLifeTime": Max-Age, 0 for none
  std::string provider_config;              // "providerConfig"
  std::string domain;                       // "domain"
  std::int64_t session_id_length = 16;      // "sessionIDLength": random bytes of an id
  bool enable_sid_in_http_header = false;   // "EnableSidInHTTPHeader"
  std::string session_name_in_http_header;  // "SessionNameInHTTPHeader"
  bool enable_sid_in_url_query = false;     // "EnableSidInURLQuery"
  std::string session_id_prefix;            // "sessionIDPrefix"
  std::int64_t cookie_same_site = 1;        // "cookieSameSite": 2 Lax, 3 Strict, 4 None
};

// The manager's configuration, checked; `session_config` is the text of
// "sessionConfig" as the configuration file gives it.
ManagerConfig read_manager_config(const settings::Settings& settings,
                                  std::string_view session_config);

}  // namespace larch::sessions
