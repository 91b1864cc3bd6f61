#pragma once
// A log output: a destination that the logger hands every record to whose
// level is not above the output's own level.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/logs/record.h"

namespace larch::logs {

// A refused output configuration; what() is the message the configuration
// step reports.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Output {
 public:
  explicit Output(int level) : level_(level) {}
  virtual ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int level() const { return level_; }

  // Writes one record; on failure returns the error's message.
  virtual std::optional<std::string> write(const Record& record) = 0;
  // Delivers what the output still holds, giving up at `deadline`.
  virtual void flush(std::chrono::steady_clock::time_point /*deadline*/) {}
  // Releases files and connections; later writes report an error.
  virtual void close() {}

 private:
  int level_;
};

}  // namespace larch::logs
