#include "tests/structure/include_order.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace larch::testing {
namespace {

namespace fs = std::filesystem;

TEST(IncludeOrder, NoFrameworkFileUsesALaterModuleOrTheProgram) {
  const fs::path root = LARCH_SOURCE_DIR;
  ASSERT_FALSE(module_order(root).empty()) << "no LARCH_MODULES in " << root / "CMakeLists.txt";
  for (const std::string& finding : upward_dependencies(root)) ADD_FAILURE() << finding;
}

// A source tree of its own: a CMakeLists.txt with the order, and files.
class SourceTree {
 public:
  explicit SourceTree(std::string_view modules) {
    write("CMakeLists.txt", "project(x)\nset(LARCH_MODULES " + std::string(modules) + ")\n");
    fs::create_directories(root() / "framework");
  }

  void write(const fs::path& file, std::string_view text) { folder_.write(file, text); }
  const fs::path& root() const { return folder_.path(); }

 private:
  TempDir folder_;
};

TEST(IncludeOrder, NamesTheFileAndTheIncludeThatBreakTheOrder) {
  struct Case {
    const char* file;
    const char* text;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"framework/http/a.cpp",
       "#include \"framework/http/a.h\"\n#include \"framework/core/b.h\"\n",
       {}},
      {"framework/core/b.h",
       "#include <vector>\n#include \"framework/http/a.h\"\n",
       {"framework/core/b.h includes \"framework/http/a.h\": http does not come before core"}},
      {"framework/http/deep/c.h",
       "  #  include \"framework/server/run.h\"\n",
       {"framework/http/deep/c.h includes \"framework/server/run.h\": server does not come "
        "before http"}},
      {"framework/server/d.cpp",
       "#include \"routers/router.h\"\n",
       {"framework/server/d.cpp includes \"routers/router.h\": the program's own code"}},
      {"framework/core/e.cpp",
       "#include \"controllers/default.h\"\n",
       {"framework/core/e.cpp includes \"controllers/default.h\": the program's own code"}},
      {"framework/core/f.h", "// #include \"framework/server/run.h\"\n", {}},
      {"framework/extra/g.h", "", {"framework/extra: not a module of LARCH_MODULES"}},
      // Functions of a later module or of the program, declared to be linked in.
      {"framework/http/h.h",
       "namespace routers {\nvoid init(larch::server::Application& app);\n}  // namespace "
       "routers\n",
       {"framework/http/h.h declares in namespace routers: the program's own code"}},
      {"framework/http/i.h",
       "namespace larch::server {\nclass Application;\nvoid start(Application& app);\n}\n",
       {"framework/http/i.h declares in namespace larch::server: server does not come before "
        "http"}},
      // Naming a class of a later module, or declaring into an earlier one, uses nothing.
      {"framework/http/j.h",
       "namespace larch::server {\nclass Application;\nstruct Hooks;\n}\n",
       {}},
      {"framework/server/k.h",
       "namespace larch::http { void f(); }\nnamespace larch::server {\n}\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SourceTree tree("core\n    http server");
    tree.write(c.file, c.text);
    EXPECT_EQ(upward_dependencies(tree.root()), c.findings);
  }
}

TEST(IncludeOrder, ATreeWithoutTheOrderFailsRatherThanPasses) {
  SourceTree tree("core");
  tree.write("CMakeLists.txt", "project(x)\n");
  EXPECT_EQ(upward_dependencies(tree.root()),
            std::vector<std::string>{"CMakeLists.txt sets no LARCH_MODULES"});
}

}  // namespace
}  // namespace larch::testing
