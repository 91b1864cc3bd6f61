#pragma once
// The module order of the build, LARCH_MODULES in CMakeLists.txt, checked
// over the framework's sources: a file of framework/<m> may include <m> and
// the modules before it, never a later one, nor the program's own code; nor
// may it declare anything of theirs in their namespaces, beyond naming a
// class that it only refers to.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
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

// Whether a namespace block, from its opening line on, only names classes
// ("namespace larch::context { class Context; }").
inline bool only_names_classes(std::string_view block) {
  static const std::regex named_class(R"(^\s*(class|struct)\s+\w+\s*$)");
  const std::size_t open = block.find('{');
  const std::size_t close = block.find('}', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return false;
  std::string_view body = block.substr(open + 1, close - open - 1);
  while (!body.empty()) {
    const std::size_t end = body.find(';');
    const std::string statement(body.substr(0, end));
    if (end == std::string_view::npos)
      return statement.find_first_not_of(" \t\n") == std::string::npos;
    if (!std::regex_match(statement, named_class)) return false;
    body.remove_prefix(end + 1);
  }
  return true;
}

// One line per include or declaration that breaks the order, "<file>
// includes "<path>": ..." or "<file> declares in namespace <name>: ...",
// and one per folder of framework/ that is not in the order; sorted.
inline std::vector<std::string> upward_dependencies(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const std::vector<std::string> order = module_order(root);
  if (order.empty()) return {"CMakeLists.txt sets no LARCH_MODULES"};
  const auto rank = [&order](const std::string& module) {
    return std::find(order.begin(), order.end(), module) - order.begin();
  };
  const auto known = static_cast<std::ptrdiff_t>(order.size());
  static const std::regex include_line(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  static const std::regex namespace_line(R"(^\s*namespace\s+((larch::)?(\w+))\s*\{)");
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
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::istringstream lines(text);
      std::smatch match;
      std::size_t at = 0;
      for (std::string line; std::getline(lines, line); at += line.size() + 1) {
        if (std::regex_search(line, match, namespace_line)) {
          const std::string name = match[1].str();
          const std::string declares = file + " declares in namespace " + name + ": ";
          const bool program = !match[2].matched && (name == "routers" || name == "controllers");
          const bool later = match[2].matched && rank(match[3].str()) < known &&
                             rank(match[3].str()) > rank(module);
          if ((program || later) && !only_names_classes(std::string_view(text).substr(at))) {
            findings.push_back(declares +
                               (program ? "the program's own code"
                                        : match[3].str() + " does not come before " + module));
          }
          continue;
        }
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
