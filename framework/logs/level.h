#pragma once
// The eight log levels, 0 (most severe) to 7: their names (used by the
// multi-file output), the three-character tags that start each line, and the
// colour parameters the console writes the tags in.

#include <array>
#include <optional>
#include <string_view>

namespace larch::logs {

inline constexpr int level_emergency = 0;
inline constexpr int level_alert = 1;
inline constexpr int level_critical = 2;
inline constexpr int level_error = 3;
inline constexpr int level_warning = 4;
inline constexpr int level_notice = 5;
inline constexpr int level_info = 6;
inline constexpr int level_debug = 7;

struct LevelInfo {
  std::string_view name;
  std::string_view tag;
  std::string_view colour;  // the parameter of ESC "[" colour "m"
};

inline constexpr std::array<LevelInfo, 8> levels{{
    {"emergency", "[M]", "1;37"},
    {"alert", "[A]", "1;36"},
    {"critical", "[C]", "1;35"},
    {"error", "[E]", "1;31"},
    {"warning", "[W]", "1;33"},
    {"notice", "[N]", "1;32"},
    {"info", "[I]", "1;34"},
    {"debug", "[D]", "1;44"},
}};

// The level named `name` exactly as in the table, if any.
std::optional<int> level_by_name(std::string_view name);

}  // namespace larch::logs
