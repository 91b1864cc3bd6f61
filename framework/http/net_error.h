#pragma once
// Error texts of network operations, in the form operators know:
// "listen tcp :8080: bind: address already in use".

#include <string>
#include <string_view>

namespace larch::http {

// "<operation> <network> <address>: <call>: <reason>".
std::string operation_error(std::string_view operation, std::string_view network,
                            std::string_view address, std::string_view call, int error_number);

}  // namespace larch::http
