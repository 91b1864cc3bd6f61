#include "framework/templates/set/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/failure.h"
#include "tests/support/captured_output.h"
#include "tests/templates/set/template_set_fixture.h"

namespace larch::templates {
namespace {

using testing::ViewTree;

// Builds the entry of `key` with `siblings` as its group and renders it;
// "build failed: <text>", "crash: <text>" or "error: <text>" otherwise.
class EntryTest : public ::testing::Test {
 protected:
  std::string render(std::string_view key, std::vector<std::string> siblings = {}) {
    const std::string views = tree_.path("views");
    const EntrySource source{views, siblings, delimiters_, functions_};
    try {
      BuiltEntry built = build_entry(key, source);
      if (built.failure) return "build failed: " + built.failure->text;
      std::string out;
      if (auto failure = built.entry->execute(out, key, core::Value(core::Map{}))) {
        return "error: " + failure->text;
      }
      return out;
    } catch (const core::Failure& crash) {
      return "crash: " + std::string(crash.what());
    }
  }

  ViewTree tree_;
  Delimiters delimiters_;
  std::shared_ptr<const FunctionTable> functions_;
};

TEST_F(EntryTest, ReferencedFilesLoadFromTheViewDirectory) {
  tree_.write("views/header.tpl", "[header]");
  tree_.write("views/index.tpl", R"({{template "header.tpl"}}root)");
  tree_.write("views/admin/page.tpl", R"({{template "header.tpl"}}admin)");
  tree_.write("views/admin/up.tpl", R"({{template "../header.tpl"}}up)");
  EXPECT_EQ(render("index.tpl"), "[header]root");
  EXPECT_EQ(render("admin/page.tpl"), "[header]admin");
  EXPECT_EQ(render("admin/up.tpl"), "[header]up");
}

TEST_F(EntryTest, ParentRelativeNamesResolveAgainstTheReferringFile) {
  // admin/forms/form.tpl -> ../field.tpl (admin/field.tpl) -> ../base.tpl (base.tpl)
  tree_.write("views/admin/forms/form.tpl", R"(({{template "../field.tpl"}}))");
  tree_.write("views/admin/field.tpl", R"(field {{template "../base.tpl"}})");
  tree_.write("views/base.tpl", "base");
  tree_.write("views/admin/base.tpl", "wrong base");
  EXPECT_EQ(render("admin/forms/form.tpl"), "(field base)");
}

TEST_F(EntryTest, MissingReferencedFileIsACrash) {
  tree_.write("views/index.tpl", R"(a{{template "header.tpl"}})");
  tree_.write("views/admin/page.tpl", R"({{template "../missing.tpl"}})");
  EXPECT_EQ(render("index.tpl"), "crash: can't find template file:header.tpl");
  EXPECT_EQ(render("admin/page.tpl"), "crash: can't find template file:../missing.tpl");
}

TEST_F(EntryTest, ParseFailureOfTheFileOrAReferenceFailsTheBuild) {
  tree_.write("views/broken.tpl", "{{if}}");
  tree_.write("views/index.tpl", R"({{template "broken.tpl"}})");
  tree_.write("views/calls.tpl", "{{nosuchfunction 1}}");
  EXPECT_EQ(render("broken.tpl").rfind("build failed: parse error in broken.tpl", 0), 0u);
  EXPECT_EQ(render("index.tpl").rfind("build failed: parse error in broken.tpl", 0), 0u);
  EXPECT_EQ(render("calls.tpl").rfind("build failed: parse error in calls.tpl", 0), 0u);
}

TEST_F(EntryTest, NamesWithoutATemplateExtensionComeFromSiblings) {
  tree_.write("views/index.tpl", R"(<nav>{{template "nav"}}</nav>)");
  tree_.write("views/parts.tpl", R"({{define "nav"}}links{{end}})");
  tree_.write("views/admin/parts.tpl", R"({{define "nav"}}admin links{{end}})");
  EXPECT_EQ(render("index.tpl", {"index.tpl", "parts.tpl"}), "<nav>links</nav>");
  // A definition in a subdirectory is not a sibling.
  EXPECT_EQ(render("index.tpl", {"index.tpl"}).rfind("error: ", 0), 0u);
}

TEST_F(EntryTest, EverySiblingDefiningTheNameIsLoadedInWalkOrder) {
  tree_.write("views/index.tpl", R"({{template "nav"}})");
  tree_.write("views/one.tpl", R"({{define "nav"}}one{{end}})");
  tree_.write("views/two.tpl", R"({{define "nav"}}two{{end}})");
  EXPECT_EQ(render("index.tpl", {"one.tpl", "index.tpl", "two.tpl"}), "two");
  EXPECT_EQ(render("index.tpl", {"two.tpl", "index.tpl", "one.tpl"}), "one");
}

TEST_F(EntryTest, SiblingsAreSearchedOnlyForTheKeysOwnReferences) {
  tree_.write("views/index.tpl", R"({{template "header.tpl"}})");
  tree_.write("views/header.tpl", R"({{template "nav"}})");
  tree_.write("views/parts.tpl", R"({{define "nav"}}links{{end}})");
  EXPECT_EQ(render("index.tpl", {"index.tpl", "header.tpl", "parts.tpl"}).rfind("error: ", 0), 0u);
  // The sibling's own references are searched when it is brought in.
  tree_.write("views/page.tpl", R"({{template "menu"}})");
  tree_.write("views/menu.tpl", R"({{define "menu"}}[{{template "nav"}}]{{end}})");
  EXPECT_EQ(render("page.tpl", {"page.tpl", "menu.tpl", "parts.tpl"}), "[links]");
}

TEST_F(EntryTest, ASiblingThatCannotBeLoadedIsLoggedAndSkipped) {
  tree_.write("views/index.tpl", R"({{template "nav"}})");
  tree_.write("views/broken.tpl", R"({{define "nav"}}{{if}}{{end}})");
  tree_.mkdir("views/folder.tpl");
  tree_.write("views/good.tpl", R"({{define "nav"}}good{{end}})");
  larch::testing::CapturedOutput log;
  const std::string out =
      render("index.tpl", {"gone.tpl", "folder.tpl", "broken.tpl", "index.tpl", "good.tpl"});
  const std::string lines = log.text();
  EXPECT_EQ(out, "good");
  EXPECT_NE(lines.find("template file parse error, not success open file: open " +
                       tree_.path("views/gone.tpl") + ": No such file or directory"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("template file parse error, not success read file: read " +
                       tree_.path("views/folder.tpl") + ": Is a directory"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("template parse file err: parse error in broken.tpl"), std::string::npos)
      << lines;
}

TEST_F(EntryTest, TheScanSeesOnlyTheConfiguredDelimiter) {
  delimiters_ = {"<%", "%>"};
  tree_.write("views/index.tpl", R"(<% template "header.tpl" %>{{template "ignored.tpl"}})");
  tree_.write("views/header.tpl", "H");
  EXPECT_EQ(render("index.tpl"), R"(H{{template "ignored.tpl"}})");
}

}  // namespace
}  // namespace larch::templates
