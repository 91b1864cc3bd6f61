#include "framework/sessions/session_cookie.h"

#include "framework/core/http_time.h"

namespace larch::sessions {
namespace {

std::string cookie(const ManagerConfig& config, std::string_view value, std::string_view expires,
                   std::int64_t max_age) {
  std::string text(config.cookie_name);
  text.push_back('=');
  text.append(value).append("; Path=/");
  if (!config.domain.empty()) text.append("; Domain=").append(config.domain);
  if (!expires.empty()) {
    text.append("; Expires=").append(expires);
    text.append("; Max-Age=").append(std::to_string(max_age));
  }
  if (!config.disable_http_only) text.append("; HttpOnly");
  if (config.secure) text.append("; Secure");
  switch (config.cookie_same_site) {
    case 2:
      text.append("; SameSite=Lax");
      break;
    case 3:
      text.append("; SameSite=Strict");
      break;
    case 4:
      text.append("; SameSite=None");
      break;
    default:
      break;
  }
  return text;
}

}  // namespace

std::string session_set_cookie(const ManagerConfig& config, std::string_view value, Time now) {
  if (config.cookie_lifetime <= 0) return cookie(config, value, {}, 0);
  const std::string expires = core::http_time(now + std::chrono::seconds(config.cookie_lifetime));
  return cookie(config, value, expires, config.cookie_lifetime);
}

std::string session_clear_cookie(const ManagerConfig& config) {
  return cookie(config, "", core::http_time(Time{}), 0);
}

}  // namespace larch::sessions
