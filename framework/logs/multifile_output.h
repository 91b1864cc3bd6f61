#pragma once
// The "multifile" output: a "file" output for every record, plus one more
// file for each level named in "separate" that receives the records of
// exactly that level. "logs/app.log" with "error" separated also writes
// "logs/app.error.log"; each file rotates on its own by the file rules.

#include <array>
#include <memory>
#include <string_view>

#include "framework/logs/file_output.h"

namespace larch::logs {

struct MultiFileConfig {
  FileConfig file;
  std::vector<std::string> separate;  // level names, see level.h

  // The file errors, and "unknown level name \"x\" in separate".
  static MultiFileConfig parse(std::string_view json);
};

class MultiFileOutput final : public Output {
 public:
  explicit MultiFileOutput(MultiFileConfig config);
  std::optional<std::string> write(const Record& record) override;
  void close() override;

 private:
  std::unique_ptr<FileOutput> all_;
  std::array<std::unique_ptr<FileOutput>, 8> by_level_;
};

}  // namespace larch::logs
