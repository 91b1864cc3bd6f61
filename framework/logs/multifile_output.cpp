#include "framework/logs/multifile_output.h"

#include <filesystem>

#include "framework/logs/level.h"

namespace larch::logs {

MultiFileConfig MultiFileConfig::parse(std::string_view json) {
  MultiFileConfig config;
  auto fields = config.file.fields();
  fields.push_back({"separate", &config.separate});
  decode_output_config(json, fields);
  config.file.validate();
  for (const auto& name : config.separate) {
    if (!level_by_name(name)) {
      throw ConfigError("unknown level name \"" + name + "\" in separate");
    }
  }
  return config;
}

MultiFileOutput::MultiFileOutput(MultiFileConfig config)
    : Output(config.file.level), all_(std::make_unique<FileOutput>(config.file)) {
  const std::filesystem::path path(config.file.filename);
  for (const auto& name : config.separate) {
    const int level = *level_by_name(name);
    if (by_level_[level]) continue;
    FileConfig one = config.file;
    one.filename =
        ((path.parent_path() / path.stem()).string() + "." + name) + path.extension().string();
    by_level_[level] = std::make_unique<FileOutput>(std::move(one));
  }
}

std::optional<std::string> MultiFileOutput::write(const Record& record) {
  auto failure = all_->write(record);
  if (auto& own = by_level_[record.level]) {
    auto separate_failure = own->write(record);
    if (!failure) failure = std::move(separate_failure);
  }
  return failure;
}

void MultiFileOutput::close() {
  all_->close();
  for (auto& file : by_level_) {
    if (file) file->close();
  }
}

}  // namespace larch::logs
