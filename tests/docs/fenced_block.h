#pragma once
// The fenced code blocks of a Markdown text, found by the line that
// introduces them: the first block that follows the first line `labels`
// accepts, with only blank lines between them.

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace larch::testing {

inline std::optional<std::string> fenced_block_after(
    std::string_view markdown, const std::function<bool(std::string_view)>& labels) {
  std::istringstream in{std::string(markdown)};
  std::string line;
  while (std::getline(in, line) && !labels(line)) {
  }
  if (!in) return std::nullopt;
  while (std::getline(in, line) && line.empty()) {
  }
  if (!in || !line.starts_with("```")) return std::nullopt;
  std::string block;
  while (std::getline(in, line)) {
    if (line == "```") return block;
    block += line + "\n";
  }
  return std::nullopt;  // a block left open
}

}  // namespace larch::testing
