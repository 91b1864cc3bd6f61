#pragma once
// The report of a failure that escaped the handler:
// "http: panic serving <peer>: <failure>\n<call stack>", the call stack
// (where the failure was caught) cut to limits::max_stack_bytes.

#include <string>
#include <string_view>

namespace larch::http {

std::string panic_report(std::string_view peer, std::string_view failure);

}  // namespace larch::http
