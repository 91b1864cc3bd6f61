#pragma once
// The fatal report: a start-up failure is raised to the top of the main
// thread; leaving it there ends the process with "panic: " and the failure's
// text and a dump of the call stack on standard error, and exit status 2.
// No console line is written for it.

#include <exception>
#include <string>

namespace larch::server {

// Makes a failure that leaves the main thread (or any thread) end the
// process with the fatal report.
void install_fatal_report();

// "panic: <text>\n" for the failure.
std::string fatal_report_text(std::exception_ptr failure);

}  // namespace larch::server
