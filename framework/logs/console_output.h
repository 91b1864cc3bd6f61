#pragma once
// The "console" output: one line per record on standard output, the level
// tag coloured unless "color" is false, written in one write under the
// output's own lock so that concurrent lines never mix. Write failures are
// ignored (a broken pipe raises the usual signal).

#include <unistd.h>

#include <mutex>
#include <string_view>

#include "framework/logs/output.h"

namespace larch::logs {

struct ConsoleConfig {
  int level = 7;
  bool color = true;
  std::string formatter;

  // Keys "level", "color", "formatter"; the empty text keeps the defaults.
  static ConsoleConfig parse(std::string_view json);
};

class ConsoleOutput final : public Output {
 public:
  explicit ConsoleOutput(ConsoleConfig config = {}, int fd = STDOUT_FILENO);
  std::optional<std::string> write(const Record& record) override;

 private:
  bool color_;
  int fd_;
  std::mutex write_lock_;
};

// Writes all of `bytes` to `fd`, retrying after interruptions and short
// writes; false when the descriptor refuses.
bool write_all(int fd, std::string_view bytes);

}  // namespace larch::logs
