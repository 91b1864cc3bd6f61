#include "framework/logs/logger.h"

#include <charconv>
#include <memory>

#include "framework/logs/console_output.h"
#include "framework/logs/output_factory.h"
#include "framework/logs/time_header.h"
#include "framework/logs/write_failure.h"

namespace larch::logs {
namespace {

constexpr int threshold = level_debug;

std::string_view base_name(const char* file) {
  std::string_view path = file != nullptr ? file : "";
  if (path.empty()) return "???";
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void append_position(std::string& out, const SourceLocation& where) {
  out += '[';
  out += base_name(where.file_name());
  out += ':';
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, where.line()).ptr;
  out.append(digits, end);
  out += "] ";
}

}  // namespace

Logger::Logger() : outputs_(std::make_shared<const OutputList>()) {}

void Logger::write(int level, const Message& message, std::span<const core::Value> args) {
  if (level < level_emergency || level > threshold) return;
  dispatch(level, message, args);
}

void Logger::write_unfiltered(const Message& message, std::span<const core::Value> args) {
  dispatch(level_emergency, message, args);
}

void Logger::attach_console() {
  std::lock_guard lock(lock_);
  if (configured_.load() || console_attached_.load()) return;
  auto list = std::make_shared<OutputList>(*outputs_.load());
  list->push_back({"console", std::make_shared<ConsoleOutput>()});
  outputs_.store(std::move(list));
  console_attached_.store(true, std::memory_order_release);
}

void Logger::dispatch(int level, const Message& message, std::span<const core::Value> args) {
  const auto now = std::chrono::system_clock::now();
  if (!configured_.load(std::memory_order_acquire) &&
      !console_attached_.load(std::memory_order_acquire)) {
    attach_console();
  }
  const auto outputs = outputs_.load(std::memory_order_acquire);
  if (outputs->empty()) return;

  thread_local std::string base;
  base.assign(levels[level].tag);
  base += ' ';
  if (position_.load(std::memory_order_relaxed)) append_position(base, message.where());
  base += ' ';
  append_message_text(base, message, args);

  const TimeHeader header = time_header(now);
  const Record record{level, now, std::string_view(header.data(), header.size()), base};
  for (const auto& [name, output] : *outputs) {
    if (level > output->level()) continue;
    if (auto failure = output->write(record)) report_write_failure(name, *failure);
  }
}

// Records logged meanwhile find the list already empty, not outputs that are closing.
void Logger::retire_outputs() {
  const auto retired = outputs_.exchange(std::make_shared<const OutputList>());
  configured_.store(false);
  console_attached_.store(false);
  const auto deadline = std::chrono::steady_clock::now() + flush_bound;
  for (const auto& attached : *retired) attached.output->flush(deadline);
  for (const auto& attached : *retired) attached.output->close();
}

void Logger::close_outputs() {
  std::lock_guard lock(lock_);
  retire_outputs();
}

std::optional<OutputFailure> Logger::rebuild_outputs(
    const std::map<std::string, std::string>& outputs, bool file_line_num) {
  std::lock_guard lock(lock_);
  retire_outputs();

  auto list = std::make_shared<OutputList>();
  std::optional<OutputFailure> failure;
  for (const auto& [name, config] : outputs) {
    try {
      list->push_back({name, make_output(name, config)});
    } catch (const std::exception& e) {
      failure = OutputFailure{name, config, e.what()};
      break;
    }
    if (name == "console") console_attached_.store(true);
    configured_.store(true);
  }
  outputs_.store(std::move(list));
  if (!failure) position_.store(file_line_num);
  return failure;
}

Logger& logger() {
  // Never destroyed: other threads may still log while the process exits.
  alignas(Logger) static unsigned char storage[sizeof(Logger)];
  static Logger* const instance = std::construct_at(reinterpret_cast<Logger*>(storage));
  return *instance;
}

}  // namespace larch::logs
