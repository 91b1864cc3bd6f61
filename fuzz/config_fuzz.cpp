// Feeds arbitrary bytes to the configuration parser and reads the result
// back through the lookups. Includes resolve to nothing, so the run never
// touches the file system.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/settings/config_parser.h"
#include "framework/settings/configuration.h"

namespace {

std::string no_file(const std::filesystem::path& path) {
  throw larch::settings::ConfigError("open " + path.string() + ": no such file or directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  try {
    const larch::settings::Configuration config(
        larch::settings::parse_text(content, "conf/app.conf", no_file));
    for (const auto& [section, keys] : config.snapshot()) {
      for (const auto& [key, value] : keys) {
        const std::string lookup_key = section + "::" + key;
        // A stored key reads back unless a ":" makes the key text ambiguous.
        const bool plain = section.find(':') == std::string::npos &&
                           key.find(':') == std::string::npos;
        if (plain && config.lookup(lookup_key) != value) __builtin_trap();
        config.integer(section, key);
        config.boolean(section, key);
        config.number(section, key);
        config.list(section, key);
      }
    }
  } catch (const larch::settings::ConfigError&) {
  }
  return 0;
}
