#pragma once
// The module order of the build, LARCH_MODULES in CMakeLists.txt, checked
// over the framework's sources: a file of framework/<m> may include <m> and
// the modules before it, never a later one, nor the program's own code.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace larch::testing {

// The modules in their order, as the root's CMakeLists.txt sets them; empty
// when it sets none.
inline std::vector<std::string> module_order(const std::filesystem::path& root) {
  std::ifstream in(root / "CMakeLists.txt");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  static const std::regex list(R"(set\(\s*LARCH_MODULES\s+([^)]*)\))");
  std::smatch found;
  if (!std::regex_search(text, found, list)) return {};
  std::istringstream names(found[1].str());
  return {std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
}

// One line per include that breaks the order, "<file> includes "<path>": ...",
// and one per folder of framework/ that is not in the order; sorted.
inline std::vector<std::string> upward_includes(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const std::vector<std::string> order = module_order(root);
  if (order.empty()) return {"CMakeLists.txt sets no LARCH_MODULES"};
  const auto rank = [&order](const std::string& module) {
    return std::find(order.begin(), order.end(), module) - order.begin();
  };
  const auto known = static_cast<std::ptrdiff_t>(order.size());
  static const std::regex include_line(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  std::vector<std::string> findings;
  for (const fs::directory_entry& folder : fs::directory_iterator(root / "framework")) {
    if (!folder.is_directory()) continue;
    const std::string module = folder.path().filename().string();
    if (rank(module) == known) {
      findings.push_back("framework/" + module + ": not a module of LARCH_MODULES");
      continue;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string file = entry.path().lexically_relative(root).generic_string();
      std::ifstream in(entry.path());
      std::smatch match;
      for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, match, include_line)) continue;
        const std::string path = match[1].str();
        const std::string quoted = file + " includes \"" + path + "\": ";
        if (path.starts_with("controllers/") || path.starts_with("routers/")) {
          findings.push_back(quoted + "the program's own code");
        } else if (path.starts_with("framework/")) {
          const std::string used = path.substr(10, path.find('/', 10) - 10);
          if (rank(used) > rank(module)) {
            findings.push_back(quoted + used + " does not come before " + module);
          }
        }
      }
    }
  }
  std::sort(findings.begin(), findings.end());
  return findings;
}

}  // namespace larch::testing
