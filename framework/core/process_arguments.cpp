#include "framework/core/process_arguments.h"

#include <fstream>

namespace larch::core {

std::vector<std::string> process_arguments() {
  std::ifstream command_line("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(command_line, argument, '\0');) {
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace larch::core
