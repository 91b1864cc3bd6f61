#include "framework/media/compression_settings.h"

#include <algorithm>

#include "framework/core/ascii_case.h"

namespace larch::media {

bool CompressionSettings::includes_method(std::string_view method) const {
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

bool CompressionSettings::long_enough(std::size_t body_length) const {
  return static_cast<std::uint64_t>(body_length) >= static_cast<std::uint64_t>(min_length);
}

CompressionSettings read_compression_settings(const settings::Configuration& configuration,
                                              std::string_view run_mode) {
  CompressionSettings read;
  const CompressionSettings defaults;
  const std::int64_t min_length =
      configuration.integer_or(run_mode, "gzipMinLength", defaults.min_length);
  read.min_length = min_length < 0 ? defaults.min_length : min_length;
  const std::int64_t level =
      configuration.integer_or(run_mode, "gzipCompressLevel", defaults.level);
  read.level = level < 0 || level > 9 ? defaults.level : static_cast<int>(level);
  std::vector<std::string> methods = configuration.list(run_mode, "includedMethods");
  if (!methods.empty()) {
    read.methods.clear();
    for (std::string& method : methods) read.methods.push_back(core::ascii::to_upper(method));
  }
  return read;
}

void set_up_compression(CompressionSettings& in_force, const settings::Settings& settings,
                        const settings::Configuration& configuration) {
  if (settings.EnableGzip) in_force = read_compression_settings(configuration, settings.RunMode);
}

}  // namespace larch::media
