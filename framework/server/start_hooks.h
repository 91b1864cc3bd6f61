#pragma once
// The start hooks, run once per process by the first server run, in this
// order: MIME registration, default error pages, sessions, the template set,
// the admin server, compression. Each returns the error text that stops
// start-up, or nothing. The modules that own these features fill them in.

#include <optional>
#include <string>
#include <vector>

#include "framework/server/application.h"

namespace larch::server {

using HookResult = std::optional<std::string>;

using StartHook = HookResult (*)(Application& app);

std::vector<StartHook> start_hooks();

// Runs the hooks under the process's start-hook guard: the first caller runs
// them, later callers wait until they are done and skip them. The first hook
// that fails ends the hooks and raises its error (start-up stops).
void run_start_hooks_once(Application& app);

}  // namespace larch::server
