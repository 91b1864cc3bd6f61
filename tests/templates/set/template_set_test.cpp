#include "framework/templates/set/template_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/captured_output.h"
#include "tests/templates/set/template_set_fixture.h"

namespace larch::templates {
namespace {

using testing::run;
using testing::ViewTree;
using testing::WorkingDirectory;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Lowers the descriptor limit and fills every descriptor but one while it
// lives.
class OneFreeDescriptor {
 public:
  OneFreeDescriptor() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) filler_.push_back(fd);
    if (!filler_.empty()) {
      ::close(filler_.back());
      filler_.pop_back();
    }
  }
  OneFreeDescriptor(const OneFreeDescriptor&) = delete;
  OneFreeDescriptor& operator=(const OneFreeDescriptor&) = delete;
  ~OneFreeDescriptor() {
    for (int fd : filler_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> filler_;
};

TemplateSetOptions run_mode(bool dev) {
  TemplateSetOptions options;
  options.dev = dev;
  return options;
}

TEST(TemplateHook, MissingOrEmptyViewsStartWithAnEmptySet) {
  for (bool make_empty_views : {false, true}) {
    ViewTree tree;
    if (make_empty_views) tree.mkdir("views");
    WorkingDirectory here(tree.root());
    TemplateSet set;
    EXPECT_FALSE(set.template_hook("views"));
    EXPECT_TRUE(set.view_path_locked());
    EXPECT_EQ(run(set, "views", "index.tpl"),
              "crash: can't find templatefile in the path:views/index.tpl");
  }
}

TEST(TemplateHook, FilesThatAreNotTemplatesAreNotInTheSet) {
  ViewTree tree;
  tree.write("real/index.tpl", "linked");
  tree.write("views/index.TPL", "upper case");
  tree.write("views/page.tpl", "page");
  tree.link("views/index.tpl", tree.root() / "real/index.tpl");
  WorkingDirectory here(tree.root());
  TemplateSet set;
  ASSERT_FALSE(set.template_hook("views"));
  EXPECT_EQ(run(set, "views", "page.tpl"), "page");
  for (std::string_view name : {"index.tpl", "index.TPL", "./page.tpl", "/page.tpl"}) {
    EXPECT_EQ(run(set, "views", name),
              "crash: can't find templatefile in the path:views/" + std::string(name));
  }
}

TEST(TemplateHook, ViewDirectoryMayBeALink) {
  ViewTree tree;
  tree.write("real/index.tpl", "through the link");
  tree.link("views", tree.root() / "real");
  TemplateSet set;
  ASSERT_FALSE(set.template_hook(tree.path("views")));
  EXPECT_EQ(run(set, tree.path("views"), "index.tpl"), "through the link");
}

TEST(TemplateHook, ViewsThatCannotBeOpenedFailAndWarnInDev) {
  ViewTree tree;
  tree.write("views", "a file, not a directory");
  for (bool dev : {false, true}) {
    TemplateSet set(run_mode(dev));
    larch::testing::CapturedOutput log;
    auto failure = set.template_hook(tree.path("views"));
    const std::string lines = log.text();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, "dir open err");
    EXPECT_EQ(contains(lines, "[W]\x1b[0m  dir open err"), dev) << lines;
    EXPECT_TRUE(set.view_path_locked());
  }
}

TEST(TemplateHook, AnyUnparsableTemplateStopsStartUp) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"admin/unused.tpl", "<p>{{if .x}}never closed</p>"},
      {"deep/er/calls.html", "{{undefinedfunction .x}}"},
  };
  for (auto [key, text] : cases) {
    ViewTree tree;
    tree.write("views/index.tpl", "fine");
    tree.write("views/" + std::string(key), text);
    TemplateSet set;
    larch::testing::CapturedOutput log;
    auto failure = set.template_hook(tree.path("views"));
    const std::string lines = log.text();
    ASSERT_TRUE(failure) << key;
    EXPECT_TRUE(failure->text.starts_with("parse error in " + std::string(key))) << failure->text;
    EXPECT_TRUE(contains(lines, "parse template err: " + std::string(key) + " " + failure->text))
        << lines;
    EXPECT_TRUE(set.view_path_locked());
  }
}

TEST(TemplateHook, MissingReferencedFileCrashesAndStillSetsTheLock) {
  ViewTree tree;
  tree.write("views/index.tpl", R"({{template "header.tpl" .}})");
  TemplateSet set;
  try {
    set.template_hook(tree.path("views"));
    FAIL() << "no crash";
  } catch (const core::Failure& crash) {
    EXPECT_STREQ(crash.what(), "can't find template file:header.tpl");
  }
  EXPECT_TRUE(set.view_path_locked());
}

TEST(AddViewDirectory, AfterTheLockOnlyKnownDirectoriesAreAccepted) {
  ViewTree tree;
  tree.write("views/index.tpl", "kept");
  tree.write("other/index.tpl", "other");
  TemplateSet set;
  ASSERT_FALSE(set.template_hook(tree.path("views")));
  tree.remove("views");
  // Nothing is read again for a known directory.
  EXPECT_FALSE(set.add_view_directory(tree.path("views")));
  EXPECT_EQ(run(set, tree.path("views"), "index.tpl"), "kept");
  EXPECT_THROW(set.add_view_directory(tree.path("other")), core::Failure);
  EXPECT_EQ(run(set, tree.path("other"), "index.tpl"),
            "crash: Unknown view path:" + tree.path("other"));
}

TEST(AddViewDirectory, BeforeTheLockReplacesTheDirectorysMap) {
  ViewTree tree;
  tree.write("views/old.tpl", "old");
  TemplateSet set;
  ASSERT_FALSE(set.add_view_directory(tree.path("views")));
  tree.remove("views/old.tpl");
  tree.write("views/new.tpl", "new");
  ASSERT_FALSE(set.add_view_directory(tree.path("views")));
  EXPECT_EQ(run(set, tree.path("views"), "new.tpl"), "new");
  EXPECT_TRUE(run(set, tree.path("views"), "old.tpl").starts_with("crash: "));
}

TEST(BuildViewDirectory, DirectoryNotInTheRegistryIsACrashOnceItExists) {
  ViewTree tree;
  TemplateSet set;
  EXPECT_FALSE(set.build_view_directory(tree.path("views")));  // missing: nothing to do
  tree.mkdir("views");
  try {
    set.build_view_directory(tree.path("views"));
    FAIL() << "no crash";
  } catch (const core::Failure& crash) {
    EXPECT_EQ(crash.what(), "Unknown view path: " + tree.path("views"));
  }
}

TEST(BuildViewDirectory, RebuildKeepsTheLastGoodFormOfAFailingEntry) {
  ViewTree tree;
  tree.write("views/index.tpl", "first");
  tree.write("views/other.tpl", "other first");
  TemplateSet set(run_mode(/*dev=*/true));
  ASSERT_FALSE(set.add_view_directory(tree.path("views")));

  tree.write("views/index.tpl", "second");
  tree.write("views/other.tpl", "other second");
  const std::string_view names[] = {"index.tpl"};
  ASSERT_FALSE(set.build_view_directory(tree.path("views"), names));
  EXPECT_EQ(run(set, tree.path("views"), "index.tpl"), "second");
  EXPECT_EQ(run(set, tree.path("views"), "other.tpl"), "other first");  // not named

  tree.write("views/index.tpl", "{{end}}");
  larch::testing::CapturedOutput log;
  auto failure = set.build_view_directory(tree.path("views"), names);
  const std::string lines = log.text();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(contains(lines, "parse template err: index.tpl parse error in index.tpl")) << lines;
  EXPECT_EQ(run(set, tree.path("views"), "index.tpl"), "second");
}

TEST(BuildViewDirectory, WalkFailureIsPrintedOnStandardOutput) {
  ViewTree tree;
  tree.write("views/index.tpl", "x");
  TemplateSet set;
  ASSERT_FALSE(set.add_view_directory(tree.path("views")));
  larch::testing::CapturedOutput log;

  std::optional<TemplateError> failure;
  {
    OneFreeDescriptor only_one;  // the build opens the directory; the walk's open then fails
    failure = set.build_view_directory(tree.path("views"));
  }
  const std::string lines = log.text();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "open " + tree.path("views") + ": Too many open files");
  EXPECT_EQ(lines, "Walk() returned " + failure->text + "\n");
}

TEST(ExecuteTemplate, FailureIsLoggedAtTheDebugLevelAndReturned) {
  ViewTree tree;
  tree.write("views/index.tpl", "before {{len 3}} after");
  TemplateSet set;
  ASSERT_FALSE(set.add_view_directory(tree.path("views")));
  larch::testing::CapturedOutput log;
  std::string out;
  auto failure =
      set.execute_template(out, "index.tpl", tree.path("views"), core::Value(core::Map{}));
  const std::string lines = log.text();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->text.starts_with("execution error in index.tpl")) << failure->text;
  EXPECT_TRUE(contains(lines, "[D]\x1b[0m  template Execute err: " + failure->text)) << lines;
}

TEST(ExecuteTemplate, ReadsTheDataAsDot) {
  ViewTree tree;
  tree.write("views/index.tpl", "{{.Website}}|{{.RouterPattern}}|{{.Missing}}|");
  TemplateSet set;
  ASSERT_FALSE(set.add_view_directory(tree.path("views")));
  core::Map data{{"Website", "a<b"}, {"RouterPattern", "/"}};
  EXPECT_EQ(run(set, tree.path("views"), "index.tpl", core::Value(std::move(data))), "a&lt;b|/||");
}

}  // namespace
}  // namespace larch::templates
