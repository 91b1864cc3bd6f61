#pragma once
// The server run, with the framework's initialisation in front of it: the
// first thing the run does is the start-up order (logger, configuration,
// settings, application object, template functions, and last the program's
// route table initialiser); then the start hooks, the listeners, and the wait
// for the end signal. It returns only once a listener has ended, after the
// log outputs have been flushed (within a bound) and closed; a start-up
// failure leaves it as an exception, which ends the process with the fatal
// report (fatal_report.h).

#include <stop_token>

#include "framework/http/handler.h"
#include "framework/server/application.h"
#include "framework/settings/settings.h"

namespace larch::server {

using RouteInit = void (*)(Application& app);

// The program hands in its route table initialiser, and the admin server
// that the admin start hook runs when `EnableAdmin` is on: both sit above
// this module.
void run_with(RouteInit init_routes, AdminStart start_admin = nullptr);

// A server run of its own beside the process's, over a settings record of
// its own, whose one handler is `handler`: it waits for the start hooks of
// the first run and skips them, serves what the settings ask for, and
// returns when a listener has ended or `stop` is requested; only this run
// ends then. In graceful mode its HTTP listener is handed on as `name`.
void run_beside(Application& app, const settings::Settings& settings, http::Handler handler,
                std::stop_token stop, std::string_view name);

}  // namespace larch::server
