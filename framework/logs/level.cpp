#include "framework/logs/level.h"

namespace larch::logs {

std::optional<int> level_by_name(std::string_view name) {
  for (int level = 0; level < static_cast<int>(levels.size()); ++level) {
    if (levels[level].name == name) return level;
  }
  return std::nullopt;
}

}  // namespace larch::logs
