#pragma once
// Setting sessions up at start-up. Both functions throw SetupError naming
// what cannot be used.

#include <memory>
#include <string_view>

#include "framework/sessions/manager.h"
#include "framework/sessions/manager_config.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

// The store that the provider names, set up from its configuration:
// "memory" takes none, "file" a directory, "cookie" a JSON object
// {"securityKey": "<a secret of at least 32 characters>"}.
std::unique_ptr<SessionStore> make_store(const ManagerConfig& config);

// The manager over its store, configured from the settings and the text of
// "sessionConfig" (see read_manager_config).
std::unique_ptr<Manager> make_manager(const settings::Settings& settings,
                                      std::string_view session_config);

}  // namespace larch::sessions
