#pragma once
// One log record as the outputs see it. The views point into the logging
// thread's buffers and are valid only during Output::write.

#include <chrono>
#include <string_view>

namespace larch::logs {

struct Record {
  int level = 7;
  std::chrono::system_clock::time_point time;  // when the logging call was made
  std::string_view time_header;                // 24 characters, see time_header.h
  // The level tag, the optional "[file:line] " position, a blank and the
  // message text: what every output writes after the time header.
  std::string_view base_text;
};

}  // namespace larch::logs
