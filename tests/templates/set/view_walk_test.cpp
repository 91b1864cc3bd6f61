#include "framework/templates/set/view_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/templates/set/template_set_fixture.h"

namespace larch::templates {
namespace {

using testing::ViewTree;
namespace fs = std::filesystem;

std::map<std::string, std::vector<std::string>> walk(const std::string& directory) {
  std::vector<ViewGroup> groups;
  auto failure = walk_view_directory(directory, groups);
  EXPECT_FALSE(failure) << failure->text;
  std::map<std::string, std::vector<std::string>> by_group;
  for (auto& group : groups) {
    if (!group.keys.empty()) by_group[group.directory] = group.keys;
  }
  return by_group;
}

std::vector<std::string> sorted(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(TemplateFileName, NeedsADotAndAnExactExtension) {
  const std::pair<std::string_view, bool> cases[] = {
      {"index.tpl", true},  {"page.html", true},   {"old.htm", true},   {".tpl", true},
      {"index.TPL", false}, {"index.tpl~", false}, {"indextpl", false}, {"notes.txt", false},
      {"tpl", false},       {"a.xhtml", false},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(is_template_file_name(name), expected) << name;
}

TEST(WalkViewDirectory, CollectsTemplateFilesByGroupAndSkipsLinks) {
  ViewTree tree;
  tree.write("views/index.tpl", "");
  tree.write("views/page.html", "");
  tree.write("views/old.htm", "");
  tree.write("views/index.TPL", "");
  tree.write("views/notes.txt", "");
  tree.write("views/admin/edit.tpl", "");
  tree.write("views/admin/forms/field.tpl", "");
  tree.write("elsewhere/real.tpl", "");
  tree.link("views/linked.tpl", tree.root() / "elsewhere/real.tpl");
  tree.link("views/linked-dir", tree.root() / "elsewhere");

  auto groups = walk(tree.path("views"));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(sorted(groups["."]), (std::vector<std::string>{"index.tpl", "old.htm", "page.html"}));
  EXPECT_EQ(groups["admin"], std::vector<std::string>{"admin/edit.tpl"});
  EXPECT_EQ(groups["admin/forms"], std::vector<std::string>{"admin/forms/field.tpl"});
}

TEST(WalkViewDirectory, KeepsTheOrderInWhichTheSystemListsEntries) {
  ViewTree tree;
  for (std::string name : {"m", "c", "x", "a", "q", "b", "z", "k"})
    tree.write("views/" + name + ".tpl", "");
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(tree.path("views"))) {
    listed.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(walk(tree.path("views"))["."], listed);
}

TEST(WalkViewDirectory, KeysDoNotDependOnHowTheDirectoryIsWritten) {
  ViewTree tree;
  tree.write("views/index.tpl", "");
  tree.write("views/admin/edit.tpl", "");
  tree.link("linked-views", tree.root() / "views");
  testing::WorkingDirectory here(tree.root());
  const auto expected = walk("views");
  for (std::string form : {"./views", "views/", "views//", "linked-views"}) {
    EXPECT_EQ(walk(form), expected) << form;
  }
  EXPECT_EQ(expected.at("admin"), std::vector<std::string>{"admin/edit.tpl"});
}

TEST(WalkViewDirectory, FailsWhenTheDirectoryIsGone) {
  ViewTree tree;
  std::vector<ViewGroup> groups;
  auto failure = walk_view_directory(tree.path("views"), groups);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "stat " + tree.path("views") + ": No such file or directory");
}

}  // namespace
}  // namespace larch::templates
