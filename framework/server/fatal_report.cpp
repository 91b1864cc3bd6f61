#include "framework/server/fatal_report.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>

namespace larch::server {
namespace {

[[noreturn]] void report_and_exit() {
  std::string report = fatal_report_text(std::current_exception());
  void* frames[128];
  int depth = ::backtrace(frames, 128);
  // Best effort: the process ends whatever standard error accepts.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, report.data(), report.size());
  ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
  std::_Exit(2);
}

}  // namespace

void install_fatal_report() { std::set_terminate(report_and_exit); }

std::string fatal_report_text(std::exception_ptr failure) {
  std::string text;
  try {
    if (failure) std::rethrow_exception(failure);
    text = "terminate called without a failure";
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown failure";
  }
  return "panic: " + text + "\n";
}

}  // namespace larch::server
