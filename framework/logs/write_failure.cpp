#include "framework/logs/write_failure.h"

#include <unistd.h>

#include <string>

#include "framework/logs/console_output.h"

namespace larch::logs {

void report_write_failure(std::string_view output_name, std::string_view cause) {
  std::string line = "unable to WriteMsg to adapter:";
  line += output_name;
  line += ",error:";
  line += cause;
  line += '\n';
  write_all(STDERR_FILENO, line);
}

}  // namespace larch::logs
