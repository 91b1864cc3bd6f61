#pragma once
// The page that shows a crash in the "dev" run mode: the application's name
// and the failure text as heading, the request's method, target (as sent)
// and client address, the call stack, and the framework's and the
// compiler's versions. Every value is escaped as page templates escape text.

#include <string>
#include <string_view>

namespace larch::errors {

struct FailureReport {
  std::string_view app_name;
  std::string_view failure;         // the failure value's text form
  std::string_view method;
  std::string_view target;          // the request target as sent, query included
  std::string_view client_address;
  std::string_view stack;           // one "<file>:<line>\n" per frame, innermost first
};

std::string dev_failure_page(const FailureReport& report);

}  // namespace larch::errors
