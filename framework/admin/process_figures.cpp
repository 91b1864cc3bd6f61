#include "framework/admin/process_figures.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace larch::admin {
namespace {

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> resident_memory_bytes(const std::string& proc) {
  std::ifstream statm(proc + "/statm");
  double size_pages = 0;
  double resident_pages = 0;
  if (!(statm >> size_pages >> resident_pages)) return std::nullopt;
  return resident_pages * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

std::optional<double> open_fds(const std::string& proc) {
  std::error_code error;
  double count = 0;
  for (std::filesystem::directory_iterator it(proc + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  if (error) return std::nullopt;
  return count;
}

// The boot time from /proc/stat plus the process's start in clock ticks
// after boot, field 22 of the process's stat (the fields after the command,
// which may hold blanks, start at the last ")").
std::optional<double> start_time_seconds(const std::string& proc) {
  std::ifstream proc_stat("/proc/stat");
  std::optional<double> boot_time;
  for (std::string line; std::getline(proc_stat, line);) {
    if (line.starts_with("btime ")) boot_time = number(std::string_view(line).substr(6));
  }
  std::ifstream self_stat(proc + "/stat");
  std::string text((std::istreambuf_iterator<char>(self_stat)), std::istreambuf_iterator<char>());
  const std::size_t command_end = text.rfind(')');
  if (!boot_time || command_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(command_end + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index < 22) continue;
    const std::optional<double> ticks = number(field);
    if (!ticks) return std::nullopt;
    return *boot_time + *ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

}  // namespace

ProcessFigures read_process_figures(const std::string& proc) {
  return {resident_memory_bytes(proc), open_fds(proc), start_time_seconds(proc)};
}

}  // namespace larch::admin
