#include "framework/sessions/manager_config.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "framework/sessions/session_id.h"

namespace larch::sessions {
namespace {

using Json = nlohmann::json;

ManagerConfig from_group(const settings::Settings& settings) {
  const settings::SessionSettings& group = settings.WebConfig.Session;
  ManagerConfig config;
  config.provider = group.SessionProvider;
  config.cookie_name = group.SessionName;
  config.enable_set_cookie = group.SessionAutoSetCookie;
  config.gc_lifetime = group.SessionGCMaxLifetime;
  config.max_lifetime = group.SessionGCMaxLifetime;
  config.disable_http_only = group.SessionDisableHTTPOnly;
  config.secure = settings.Listen.EnableHTTPS;
  config.cookie_lifetime = group.SessionCookieLifeTime;
  config.provider_config = group.SessionProviderConfig;
  config.domain = group.SessionDomain;
  config.enable_sid_in_http_header = group.SessionEnableSidInHTTPHeader;
  config.session_name_in_http_header = group.SessionNameInHTTPHeader;
  config.enable_sid_in_url_query = group.SessionEnableSidInURLQuery;
  config.session_id_prefix = group.SessionIDPrefix;
  config.cookie_same_site = group.SessionCookieSameSite;
  return config;
}

[[noreturn]] void wrong_type(std::string_view key, std::string_view wanted) {
  throw SetupError("sessionConfig: \"" + std::string(key) + "\" must be " + std::string(wanted));
}

// Sets the field from the key when the object has it and it is not null.
template <typename Field>
void take(const Json& object, std::string_view key, Field& field) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return;
  if constexpr (std::is_same_v<Field, std::string>) {
    if (!found->is_string()) wrong_type(key, "a string");
  } else if constexpr (std::is_same_v<Field, bool>) {
    if (!found->is_boolean()) wrong_type(key, "true or false");
  } else if (!found->is_number_integer() ||
             (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX)) {
    wrong_type(key, "a whole number");
  }
  field = found->get<Field>();
}

ManagerConfig from_json(const settings::Settings& settings, std::string_view text) {
  Json object;
  try {
    object = Json::parse(text);
  } catch (const Json::parse_error& error) {
    // The parser's own message quotes the text, which may hold a secret.
    throw SetupError("sessionConfig is not valid JSON (at byte " + std::to_string(error.byte) +
                     ")");
  }
  if (!object.is_object()) throw SetupError("sessionConfig must be a JSON object");
  ManagerConfig config = from_group(settings::build_defaults());
  config.provider = settings.WebConfig.Session.SessionProvider;
  config.secure = settings.Listen.EnableHTTPS;
  config.max_lifetime = 0;
  take(object, "cookieName", config.cookie_name);
  take(object, "enableSetCookie", config.enable_set_cookie);
  take(object, "gclifetime", config.gc_lifetime);
  take(object, "maxLifetime", config.max_lifetime);
  take(object, "disableHTTPOnly", config.disable_http_only);
  take(object, "secure", config.secure);
  take(object, "cookieLifeTime", config.cookie_lifetime);
  take(object, "providerConfig", config.provider_config);
  take(object, "domain", config.domain);
  take(object, "sessionIDLength", config.session_id_length);
  take(object, "EnableSidInHTTPHeader", config.enable_sid_in_http_header);
  take(object, "SessionNameInHTTPHeader", config.session_name_in_http_header);
  take(object, "EnableSidInURLQuery", config.enable_sid_in_url_query);
  take(object, "sessionIDPrefix", config.session_id_prefix);
  take(object, "cookieSameSite", config.cookie_same_site);
  if (config.max_lifetime <= 0) config.max_lifetime = config.gc_lifetime;
  return config;
}

// The characters of a token (RFC 9110), which cookie and header names are.
bool is_token(std::string_view text) {
  constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           marks.find(c) != std::string_view::npos;
  });
}

// A domain attribute value: printable, without the separators of a cookie.
bool is_domain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c > ' ' && c < 0x7F && c != ';' && c != ',' && c != '"';
  });
}

void check(ManagerConfig& config) {
  if (!is_token(config.cookie_name)) {
    throw SetupError("session: the cookie name \"" + config.cookie_name +
                     "\" is not a token (letters, digits and !#$%&'*+-.^_`|~)");
  }
  if (config.enable_sid_in_http_header && !is_token(config.session_name_in_http_header)) {
    throw SetupError("session: the header name \"" + config.session_name_in_http_header +
                     "\" is not a token");
  }
  if (!is_domain(config.domain)) {
    throw SetupError("session: the cookie domain \"" + config.domain + "\" is not a domain");
  }
  if (config.gc_lifetime <= 0 || config.max_lifetime <= 0) {
    throw SetupError("session: the collection lifetime must be at least one second");
  }
  const bool prefix_ok = config.session_id_prefix.size() <= IdFormat::max_prefix_size &&
                         std::all_of(config.session_id_prefix.begin(),
                                     config.session_id_prefix.end(), is_id_character);
  if (!prefix_ok) {
    throw SetupError("session: the id prefix \"" + config.session_id_prefix +
                     "\" must be at most 64 of A-Z a-z 0-9 _ -");
  }
  // Asking for more random bytes is allowed; fewer than 128 bits never are.
  config.session_id_length = std::max<std::int64_t>(
      config.session_id_length, static_cast<std::int64_t>(IdFormat::min_random_bytes));
  if (config.session_id_length > static_cast<std::int64_t>(IdFormat::max_random_bytes)) {
    throw SetupError("session: sessionIDLength " + std::to_string(config.session_id_length) +
                     " is above 64 bytes");
  }
}

}  // namespace

ManagerConfig read_manager_config(const settings::Settings& settings,
                                  std::string_view session_config) {
  ManagerConfig config =
      session_config.empty() ? from_group(settings) : from_json(settings, session_config);
  check(config);
  return config;
}

}  // namespace larch::sessions
