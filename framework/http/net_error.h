#pragma once
// Error texts of network operations, in the form operators know:
// "listen tcp :8080: bind: address already in use".

#include <string>
#include <string_view>

namespace larch::http {

// A system's reason text as error texts show it: starting in lower case.
std::string lower_case_reason(std::string reason);
// The system's reason for an errno value, starting in lower case.
std::string system_reason(int error_number);
// "<operation> <network> <address>: <call>: <reason>".
std::string operation_error(std::string_view operation, std::string_view network,
                            std::string_view address, std::string_view call, int error_number);

}  // namespace larch::http
