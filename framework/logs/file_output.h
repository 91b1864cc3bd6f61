#pragma once
// The "file" output: each record as a line (time header, base text, line
// feed, no colours) appended to "filename", created with "perm" in
// directories created with "dirperm".
//
// Rotation (when "rotate"): before a line is written, the file is rotated
// when it holds "maxlines" lines, when the line would take it past "maxsize"
// bytes, or when the line's local day ("daily") or hour ("hourly") differs
// from the file's. The rotated file is renamed to
//   <stem>.<YYYY-MM-DD>.<NNN><ext>       ("app.log" -> "app.2026-12-19.001.log")
//   <stem>.<YYYY-MM-DD-HH>.<NNN><ext>    with "hourly"
// after the period its lines belong to (NNN: the first free number from 001)
// and given "rotateperm". Then rotated files older than "maxdays" days
// ("daily") or "maxhours" hours ("hourly") are removed, and the oldest beyond
// "maxfiles". A limit of 0 or less is no limit. The period of a line is the
// one its time header shows, so the clock is the records' own.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/file_descriptor.h"
#include "framework/logs/output.h"
#include "framework/logs/output_config.h"

namespace larch::logs {

struct FileConfig {
  std::string filename;
  std::int64_t maxlines = 10000000;
  std::int64_t maxsize = 268435456;
  std::int64_t maxfiles = 999;
  bool daily = true;
  std::int64_t maxdays = 7;
  bool hourly = false;
  std::int64_t maxhours = 168;
  bool rotate = true;
  int level = 7;
  std::string perm = "0660";
  std::string dirperm = "0770";
  std::string rotateperm = "0440";
  std::string formatter;

  // Throws ConfigError: the JSON errors, the formatter, a missing "filename"
  // ("jsonconfig must have filename"), a mode that is not octal.
  static FileConfig parse(std::string_view json);
  // The decoding table of these keys, for outputs that extend them.
  std::vector<ConfigField> fields();
  void validate() const;
};

class FileOutput final : public Output {
 public:
  // Opens (or creates) the file; throws ConfigError when it cannot.
  explicit FileOutput(FileConfig config);
  ~FileOutput() override;

  std::optional<std::string> write(const Record& record) override;
  void close() override;

 private:
  void open();
  bool needs_rotation(std::string_view period, std::size_t line_size) const;
  std::optional<std::string> rotate(std::string_view next_period);
  void remove_old_files(std::string_view current_period);

  FileConfig config_;
  unsigned perm_, dirperm_, rotateperm_;
  std::mutex lock_;
  core::FileDescriptor fd_;
  std::int64_t size_ = 0;
  std::int64_t lines_ = 0;
  std::string period_;  // the time header's date (and hour) of the file's lines
};

}  // namespace larch::logs
