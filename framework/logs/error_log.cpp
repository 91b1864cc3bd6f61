#include "framework/logs/error_log.h"

#include <string>

#include "framework/logs/logger.h"

namespace larch::logs {

std::function<void(std::string_view)> http_error_log() {
  return [](std::string_view report) {
    if (report.ends_with('\n')) report.remove_suffix(1);
    thread_local std::string text;
    text.assign("[HTTP] ");
    text += report;
    logger().write_unfiltered(Message(std::string_view(text)));
  };
}

}  // namespace larch::logs
