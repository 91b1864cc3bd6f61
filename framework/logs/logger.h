#pragma once
// The process's single logger. Logging is synchronous: when a logging call
// returns, every output has received the record (the mail and web-hook
// outputs take it into their queues and send it later). Each record becomes the
// base text "<tag> [<file>:<line>]  <message>" (the position only once a
// configuration file has switched it on), which every output writes after
// the time header. Until outputs have been set from a configuration file,
// the first record attaches the console output with its defaults.
//
//   larch::logs::info("http server Running on http://%s", address);
//   larch::logs::critical("ListenAndServe: ", error);   // two blanks before the error

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/core/value.h"
#include "framework/logs/level.h"
#include "framework/logs/message.h"
#include "framework/logs/output.h"

namespace larch::logs {

// The first output that could not be made: its name, its output
// configuration and the error's message.
struct OutputFailure {
  std::string name;
  std::string config;
  std::string message;
};

class Logger {
 public:
  Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // A leveled record; nothing when `level` is above the threshold (7).
  void write(int level, const Message& message, std::span<const core::Value> args);
  // A record at level 0 that skips the threshold: access and error-log records.
  void write_unfiltered(const Message& message, std::span<const core::Value> args = {});

  // Flushes, closes and removes every output, then adds one output per entry
  // of `outputs` (name -> output configuration) and takes `file_line_num` as
  // the position flag. Returns the first output that cannot be made; the
  // outputs made before it stay. An empty map leaves no outputs, so the next
  // record attaches the console again.
  std::optional<OutputFailure> rebuild_outputs(const std::map<std::string, std::string>& outputs,
                                               bool file_line_num);

  // The normal end: flushes every output (all within `flush_bound`), closes
  // and removes them. A later record attaches the console again.
  void close_outputs();

  static constexpr std::chrono::seconds flush_bound{5};

 private:
  struct Attached {
    std::string name;
    std::shared_ptr<Output> output;
  };
  using OutputList = std::vector<Attached>;

  void dispatch(int level, const Message& message, std::span<const core::Value> args);
  void attach_console();
  void retire_outputs();  // under lock_

  std::mutex lock_;  // guards changes of the outputs
  std::atomic<std::shared_ptr<const OutputList>> outputs_;
  std::atomic<bool> configured_{false};
  std::atomic<bool> console_attached_{false};
  std::atomic<bool> position_{false};
};

// The process-wide logger.
Logger& logger();

namespace detail {
template <typename... Args>
void log(int level, const Message& message, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    logger().write(level, message, {});
  } else {
    const core::Value values[] = {log_arg(args)...};
    logger().write(level, message, values);
  }
}
}  // namespace detail

template <typename... Args>
void emergency(Message message, const Args&... args) {
  detail::log(level_emergency, message, args...);
}
template <typename... Args>
void alert(Message message, const Args&... args) {
  detail::log(level_alert, message, args...);
}
template <typename... Args>
void critical(Message message, const Args&... args) {
  detail::log(level_critical, message, args...);
}
template <typename... Args>
void error(Message message, const Args&... args) {
  detail::log(level_error, message, args...);
}
template <typename... Args>
void warning(Message message, const Args&... args) {
  detail::log(level_warning, message, args...);
}
template <typename... Args>
void notice(Message message, const Args&... args) {
  detail::log(level_notice, message, args...);
}
template <typename... Args>
void info(Message message, const Args&... args) {
  detail::log(level_info, message, args...);
}
template <typename... Args>
void debug(Message message, const Args&... args) {
  detail::log(level_debug, message, args...);
}
// Trace messages are written at the debug level.
template <typename... Args>
void trace(Message message, const Args&... args) {
  detail::log(level_debug, message, args...);
}

}  // namespace larch::logs
