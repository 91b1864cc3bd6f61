#pragma once
// The command line of this process as the system keeps it, argument 0 first.

#include <string>
#include <vector>

namespace larch::core {

std::vector<std::string> process_arguments();

}  // namespace larch::core
