#pragma once
// The fenced code blocks of a Markdown text, found by the line that
// introduces them or by their opening fence.

#include <functional>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace larch::testing {

// The rest of a block whose opening fence has been read; nullopt when it is
// left open.
inline std::optional<std::string> rest_of_block(std::istream& in) {
  std::string block;
  for (std::string line; std::getline(in, line);) {
    if (line == "```") return block;
    block += line + "\n";
  }
  return std::nullopt;
}

// The block that follows the first line `labels` accepts, with only blank
// lines between them.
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
  return rest_of_block(in);
}

// The first block whose opening fence is `fence`, such as "```nginx".
inline std::optional<std::string> fenced_block(std::string_view markdown, std::string_view fence) {
  std::istringstream in{std::string(markdown)};
  for (std::string line; std::getline(in, line);) {
    if (line == fence) return rest_of_block(in);
  }
  return std::nullopt;
}

}  // namespace larch::testing
