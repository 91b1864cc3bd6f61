#include "framework/sessions/setup.h"

#include <nlohmann/json.hpp>

#include "framework/core/utf8.h"
#include "framework/sessions/cookie_store.h"
#include "framework/sessions/file_store.h"
#include "framework/sessions/memory_store.h"

namespace larch::sessions {
namespace {

constexpr std::size_t min_secret_characters = 32;

// The secret of the cookie store's configuration; the messages never show it.
std::string security_key(std::string_view provider_config) {
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(provider_config);
  } catch (const nlohmann::json::parse_error& error) {
    throw SetupError(
        "session: the cookie store's SessionProviderConfig is not valid JSON (at byte " +
        std::to_string(error.byte) + ")");
  }
  const auto key = object.is_object() ? object.find("securityKey") : object.end();
  if (!object.is_object() || key == object.end() || !key->is_string()) {
    throw SetupError(
        "session: the cookie store needs SessionProviderConfig {\"securityKey\": \"<secret>\"}");
  }
  std::string secret = key->get<std::string>();
  if (core::count_code_points(secret) < min_secret_characters) {
    throw SetupError("session: the cookie store's securityKey must be at least 32 characters");
  }
  return secret;
}

}  // namespace

std::unique_ptr<SessionStore> make_store(const ManagerConfig& config) {
  IdFormat format(config.session_id_prefix, static_cast<std::size_t>(config.session_id_length));
  const std::chrono::seconds lifetime(config.max_lifetime);
  if (config.provider == "memory") return std::make_unique<MemoryStore>(format, lifetime);
  if (config.provider == "file") {
    try {
      return std::make_unique<FileStore>(config.provider_config, format, lifetime);
    } catch (const StoreError& error) {
      throw SetupError(error.what());
    }
  }
  if (config.provider == "cookie") {
    return std::make_unique<CookieStore>(security_key(config.provider_config), config.cookie_name,
                                         format, lifetime);
  }
  throw SetupError("session: unknown SessionProvider \"" + config.provider +
                   "\" (memory, file or cookie)");
}

std::unique_ptr<Manager> make_manager(const settings::Settings& settings,
                                      std::string_view session_config) {
  ManagerConfig config = read_manager_config(settings, session_config);
  std::unique_ptr<SessionStore> store = make_store(config);
  return std::make_unique<Manager>(std::move(config), std::move(store));
}

}  // namespace larch::sessions
