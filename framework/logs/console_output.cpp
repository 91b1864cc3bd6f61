#include "framework/logs/console_output.h"

#include <cerrno>
#include <string>

#include "framework/logs/level.h"
#include "framework/logs/output_config.h"

namespace larch::logs {

ConsoleConfig ConsoleConfig::parse(std::string_view json) {
  ConsoleConfig config;
  const ConfigField fields[] = {
      {"level", &config.level}, {"color", &config.color}, {"formatter", &config.formatter}};
  decode_output_config(json, fields, /*empty_ok=*/true);
  check_formatter(config.formatter);
  return config;
}

ConsoleOutput::ConsoleOutput(ConsoleConfig config, int fd)
    : Output(config.level), color_(config.color), fd_(fd) {}

std::optional<std::string> ConsoleOutput::write(const Record& record) {
  thread_local std::string line;
  line.assign(record.time_header);
  std::string_view base = record.base_text;
  const std::string_view tag = levels[record.level].tag;
  if (color_ && base.starts_with(tag)) {
    line += "\x1b[";
    line += levels[record.level].colour;
    line += 'm';
    line += tag;
    line += "\x1b[0m";
    base.remove_prefix(tag.size());
  }
  line += base;
  line += '\n';
  std::lock_guard lock(write_lock_);
  write_all(fd_, line);
  return std::nullopt;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace larch::logs
