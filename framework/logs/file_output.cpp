#include "framework/logs/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/logs/console_output.h"
#include "framework/logs/time_header.h"

namespace larch::logs {
namespace fs = std::filesystem;
namespace {

std::string os_error(std::string_view op, const std::string& path, int error) {
  return std::string(op) + " " + path + ": " + std::strerror(error);
}

// The period of a line: "YYYY/MM/DD" or, hourly, "YYYY/MM/DD HH".
std::string_view period_of(std::string_view time_header, bool hourly) {
  return time_header.substr(0, hourly ? 13 : 10);
}

// "YYYY/MM/DD HH" -> "YYYY-MM-DD-HH", as it stands in rotated names.
std::string period_name(std::string_view period) {
  std::string name(period);
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

bool read_number(std::string_view text, int& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Hours since the epoch of the civil time named by "YYYY?MM?DD[?HH]".
std::optional<std::int64_t> period_hours(std::string_view period) {
  int y = 0, m = 0, d = 0, h = 0;
  if (period.size() != 10 && period.size() != 13) return std::nullopt;
  if (!read_number(period.substr(0, 4), y) || !read_number(period.substr(5, 2), m) ||
      !read_number(period.substr(8, 2), d)) {
    return std::nullopt;
  }
  if (period.size() == 13 && !read_number(period.substr(11, 2), h)) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)},
                            day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return sys_days(date).time_since_epoch().count() * 24 + h;
}

// "<stem>.<period>.<number><ext>": the period text and the number.
struct RotatedName {
  std::string_view period;
  int number;
};

std::optional<RotatedName> parse_rotated(std::string_view name, std::string_view stem_dot,
                                         std::string_view ext) {
  if (name.size() <= stem_dot.size() + ext.size() || !name.starts_with(stem_dot) ||
      !name.ends_with(ext)) {
    return std::nullopt;
  }
  const std::string_view middle =
      name.substr(stem_dot.size(), name.size() - stem_dot.size() - ext.size());
  const auto dot = middle.rfind('.');
  int number = 0;
  if (dot == std::string_view::npos || !read_number(middle.substr(dot + 1), number)) {
    return std::nullopt;
  }
  return RotatedName{middle.substr(0, dot), number};
}

struct RotatedFile {
  fs::path path;
  std::int64_t hours;  // the start of its period
  int number;
};

void make_directories(const fs::path& dir, unsigned mode) {
  if (dir.empty()) return;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  make_directories(dir.parent_path(), mode);
  if (::mkdir(dir.c_str(), mode) == 0) {
    ::chmod(dir.c_str(), mode);  // the umask must not narrow "dirperm"
  } else if (errno != EEXIST) {
    throw ConfigError(os_error("mkdir", dir.string(), errno));
  }
}

std::int64_t count_lines(const std::string& path) {
  const core::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  std::int64_t lines = 0;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
    lines += std::count(buffer, buffer + n, '\n');
  }
  return lines;
}

}  // namespace

std::vector<ConfigField> FileConfig::fields() {
  return {{"filename", &filename},     {"maxlines", &maxlines},  {"maxsize", &maxsize},
          {"maxfiles", &maxfiles},     {"daily", &daily},        {"maxdays", &maxdays},
          {"hourly", &hourly},         {"maxhours", &maxhours},  {"rotate", &rotate},
          {"level", &level},           {"perm", &perm},          {"dirperm", &dirperm},
          {"rotateperm", &rotateperm}, {"formatter", &formatter}};
}

void FileConfig::validate() const {
  check_formatter(formatter);
  if (filename.empty()) throw ConfigError("jsonconfig must have filename");
  parse_file_mode("perm", perm);
  parse_file_mode("dirperm", dirperm);
  parse_file_mode("rotateperm", rotateperm);
}

FileConfig FileConfig::parse(std::string_view json) {
  FileConfig config;
  decode_output_config(json, config.fields());
  config.validate();
  return config;
}

FileOutput::FileOutput(FileConfig config)
    : Output(config.level),
      config_(std::move(config)),
      perm_(parse_file_mode("perm", config_.perm)),
      dirperm_(parse_file_mode("dirperm", config_.dirperm)),
      rotateperm_(parse_file_mode("rotateperm", config_.rotateperm)) {
  make_directories(fs::path(config_.filename).parent_path(), dirperm_);
  open();
}

FileOutput::~FileOutput() { close(); }

void FileOutput::open() {
  core::FileDescriptor fd(
      ::open(config_.filename.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, perm_));
  if (!fd) throw ConfigError(os_error("open", config_.filename, errno));
  struct stat info {};
  ::fstat(fd.get(), &info);
  if (info.st_size == 0) ::fchmod(fd.get(), perm_);  // ours: the umask must not narrow "perm"
  fd_ = std::move(fd);
  size_ = info.st_size;
  lines_ = size_ > 0 && config_.maxlines > 0 ? count_lines(config_.filename) : 0;
  period_.clear();
  if (size_ > 0) {
    using namespace std::chrono;
    const auto modified = system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
    const TimeHeader header = time_header(modified);
    period_ = period_of(std::string_view(header.data(), header.size()), config_.hourly);
  }
}

void FileOutput::close() {
  std::lock_guard lock(lock_);
  fd_.reset();
}

bool FileOutput::needs_rotation(std::string_view period, std::size_t line_size) const {
  if (!config_.rotate) return false;
  if (config_.maxlines > 0 && lines_ >= config_.maxlines) return true;
  if (config_.maxsize > 0 && size_ > 0 &&
      size_ + static_cast<std::int64_t>(line_size) > config_.maxsize) {
    return true;
  }
  return (config_.daily || config_.hourly) && period != period_;
}

std::optional<std::string> FileOutput::write(const Record& record) {
  thread_local std::string line;
  line.assign(record.time_header);
  line += record.base_text;
  line += '\n';
  std::lock_guard lock(lock_);
  if (!fd_) return "log file " + config_.filename + " is closed";
  const std::string_view period = period_of(record.time_header, config_.hourly);
  if (period_.empty()) period_ = period;
  std::optional<std::string> failure;
  if (needs_rotation(period, line.size())) failure = rotate(period);
  if (!fd_) return failure;
  if (!write_all(fd_.get(), line)) return os_error("write", config_.filename, errno);
  size_ += static_cast<std::int64_t>(line.size());
  ++lines_;
  return failure;
}

std::optional<std::string> FileOutput::rotate(std::string_view next_period) {
  const fs::path current(config_.filename);
  const fs::path dir = current.parent_path().empty() ? fs::path(".") : current.parent_path();
  const std::string stem_dot = current.stem().string() + ".";
  const std::string ext = current.extension().string();
  const std::string period = period_name(period_);
  // One past the highest number of the period, so that numbers keep their
  // order after old files were removed.
  int last = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string file_name = entry.path().filename().string();
    const auto rotated = parse_rotated(file_name, stem_dot, ext);
    if (rotated && rotated->period == period) last = std::max(last, rotated->number);
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", last + 1);
  const std::string target = (dir / (stem_dot + period + "." + digits + ext)).string();
  // Keep writing to the current file when it cannot be moved aside.
  if (::rename(config_.filename.c_str(), target.c_str()) != 0) {
    return os_error("rotate", config_.filename, errno);
  }
  ::chmod(target.c_str(), rotateperm_);
  fd_.reset();
  try {
    open();
  } catch (const ConfigError& e) {
    return e.what();
  }
  period_ = next_period;
  remove_old_files(next_period);
  return std::nullopt;
}

void FileOutput::remove_old_files(std::string_view current_period) {
  const auto now_hours = period_hours(current_period);
  if (!now_hours) return;
  const fs::path current(config_.filename);
  const std::string stem_dot = current.stem().string() + ".";
  const std::string ext = current.extension().string();
  const fs::path dir = current.parent_path().empty() ? fs::path(".") : current.parent_path();
  std::vector<RotatedFile> rotated;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string file_name = entry.path().filename().string();
    const auto name = parse_rotated(file_name, stem_dot, ext);
    if (!name) continue;
    if (const auto hours = period_hours(name->period)) {
      rotated.push_back({entry.path(), *hours, name->number});
    }
  }
  std::sort(rotated.begin(), rotated.end(), [](const RotatedFile& a, const RotatedFile& b) {
    return a.hours != b.hours ? a.hours > b.hours : a.number > b.number;
  });  // newest first
  std::int64_t kept = 0;
  for (const auto& file : rotated) {
    const std::int64_t age_hours = *now_hours - file.hours;
    const bool too_old = (config_.hourly && config_.maxhours > 0 && age_hours > config_.maxhours) ||
                         (!config_.hourly && config_.daily && config_.maxdays > 0 &&
                          age_hours / 24 > config_.maxdays);
    const bool too_many = config_.maxfiles > 0 && kept >= config_.maxfiles;
    if (too_old || too_many) {
      fs::remove(file.path, ec);
    } else {
      ++kept;
    }
  }
}

}  // namespace larch::logs
