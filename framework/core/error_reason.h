#pragma once
// The reason texts of system and library errors as error texts show them:
// starting in lower case, "open conf/app.conf: no such file or directory".

#include <string>

namespace larch::core {

std::string lower_case_reason(std::string reason);
// The system's reason for an errno value, starting in lower case.
std::string system_reason(int error_number);

}  // namespace larch::core
