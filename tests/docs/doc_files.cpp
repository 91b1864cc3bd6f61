// Writes the files that a Markdown page shows whole, each in the fenced
// block under a line that begins with the file's path in backticks and ends
// with ":", so that the build can compile what the page shows.
//
//   doc_files PAGE OUT_DIR PATH...

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/docs/fenced_block.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: doc_files PAGE OUT_DIR PATH...\n";
    return 2;
  }
  std::ifstream page(argv[1], std::ios::binary);
  std::ostringstream text;
  text << page.rdbuf();
  if (!page) {
    std::cerr << "doc_files: cannot read " << argv[1] << "\n";
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const std::string label = std::string("`") + argv[i] + "`";
    const auto block = larch::testing::fenced_block_after(text.str(), [&](std::string_view line) {
      return line.starts_with(label) && line.ends_with(":");
    });
    if (!block) {
      std::cerr << argv[1] << ": no block under a line \"" << label << "...:\"\n";
      return 1;
    }
    const std::filesystem::path out = std::filesystem::path(argv[2]) / argv[i];
    std::filesystem::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary | std::ios::trunc) << *block;
  }
  return 0;
}
