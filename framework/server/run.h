#pragma once
// The server run, with the framework's initialisation in front of it: the
// first thing the run does is the start-up order (logger, configuration,
// settings, application object, template functions, and last the program's
// route table initialiser); then the start hooks, the listeners, and the wait
// for the end signal. It returns only once a listener has ended; a start-up
// failure leaves it as an exception, which ends the process with the fatal
// report (fatal_report.h).

namespace larch::server {
class Application;
}

namespace routers {
// The program's route table initialiser (routers/router).
void init(larch::server::Application& app);
}  // namespace routers

namespace larch::server {

using RouteInit = void (*)(Application& app);

void run_with(RouteInit init_routes);

// The server run as the process entry calls it: no address, no wrappers.
inline void run() { run_with(&routers::init); }

}  // namespace larch::server
