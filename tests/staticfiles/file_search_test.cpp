#include "framework/staticfiles/file_search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/staticfiles/static_fixture.h"

namespace larch::staticfiles {
namespace {

struct Case {
  std::string_view url_path;
  Found::Kind kind;
  std::string_view path;  // of the object found
};

void expect_finds(const FileSearch& search, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    std::string cleaned;
    std::string path;
    const Found found = search.find(c.url_path, cleaned, path);
    EXPECT_EQ(found.kind, c.kind) << c.url_path;
    if (found.kind != Found::Kind::nothing) {
      EXPECT_EQ(path, c.path) << c.url_path;
    }
  }
}

TEST(FileSearch, ARootPrefixMapsEveryPathButNothingAboveItsDirectory) {
  testing::FileTree tree;
  tree.write("site/a.txt", "a");
  tree.write("conf/app.conf", "secret");
  const FileSearch search({{"/", "site"}}, false);
  expect_finds(search, {
                           {"/a.txt", Found::Kind::file, "site/a.txt"},
                           {"/", Found::Kind::directory, "site"},
                           {"/../conf/app.conf", Found::Kind::nothing, ""},
                           {"/a.txt/../../conf/app.conf", Found::Kind::nothing, ""},
                           {"", Found::Kind::nothing, ""},
                           {"a.txt", Found::Kind::nothing, ""},
                       });
}

TEST(FileSearch, LongerPrefixesAreTriedFirstAndAMissFallsBack) {
  testing::FileTree tree;
  tree.write("images/a.png", "a");
  tree.write("static/img/b.png", "b");
  const FileSearch search({{"/static", "static"}, {"/static/img", "images"}}, false);
  expect_finds(search, {
                           {"/static/img/a.png", Found::Kind::file, "images/a.png"},
                           {"/static/img/b.png", Found::Kind::file, "static/img/b.png"},
                           {"/static/img", Found::Kind::directory, "images"},
                       });
}

TEST(FileSearch, AnEmptyDirectoryIsTheWorkingDirectory) {
  testing::FileTree tree;
  tree.write("a.txt", "a");
  const FileSearch search({{"/s", ""}}, false);
  expect_finds(search, {{"/s/a.txt", Found::Kind::file, "a.txt"}});
}

TEST(FileSearch, TheForbiddenMarkFollowsDirectoryIndex) {
  testing::FileTree tree;
  tree.make_directory("static/docs");
  for (bool directory_index : {false, true}) {
    const FileSearch search({{"/static", "static"}}, directory_index);
    std::string cleaned;
    std::string path;
    const Found found = search.find("/static/docs/", cleaned, path);
    EXPECT_EQ(found.kind, Found::Kind::directory);
    EXPECT_EQ(found.forbidden, !directory_index);
  }
}

}  // namespace
}  // namespace larch::staticfiles
