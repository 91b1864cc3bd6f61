#include "framework/media/host_mime_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace larch::media {
namespace {

namespace fs = std::filesystem;

class HostMimeDatabaseTest : public testing::Test {
 protected:
  HostMimeDatabaseTest()
      : dir_(fs::temp_directory_path() /
             ("media-host-db-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
    missing_ = (dir_ / "missing").string();
  }
  ~HostMimeDatabaseTest() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    paths_.push_back(path.string());
    return paths_.back();
  }

  fs::path dir_;
  std::string missing_;
  std::vector<std::string> paths_;
  MediaTypeRegistry registry_;
};

TEST_F(HostMimeDatabaseTest, GlobsFileAddsPlainExtensionPatternsForNewExtensionsOnly) {
  registry_.set(".css", "text/css");
  const std::string globs = write("globs2",
                                  "# comment\n"
                                  "50:font/woff2:*.woff2\n"
                                  "50:text/markdown:*.md:cs\r\n"
                                  "50:text/x-other:*.css\n"
                                  "40:font/ignored:*.woff2\n"
                                  "50:application/x-core:core\n"
                                  "50:text/x-wild:*.[ch]\n"
                                  "50:text/x-wild:*.a*\n"
                                  "50:text/x-bare:*.\n"
                                  "broken line\n");
  const std::string types = write("mime.types", "font/never woff2\n");
  const std::vector<std::string_view> glob_paths = {missing_, globs};
  const std::vector<std::string_view> type_paths = {types};
  add_host_mime_database(registry_, {glob_paths, type_paths});

  EXPECT_EQ(registry_.find(".woff2"), "font/woff2");
  EXPECT_EQ(registry_.find(".md"), "text/markdown; charset=utf-8");
  EXPECT_EQ(registry_.find(".css"), "text/css; charset=utf-8");
  EXPECT_EQ(registry_.find(".[ch]"), "");
  EXPECT_EQ(registry_.find(".a*"), "");
  EXPECT_EQ(registry_.find("."), "");
  EXPECT_EQ(registry_.size(), 3u);
}

TEST_F(HostMimeDatabaseTest, OnlyTheFirstGlobsFileThatOpensIsRead) {
  const std::string first = write("first", "50:font/woff:*.woff\n");
  const std::string second = write("second", "50:font/ttf:*.ttf\n");
  const std::vector<std::string_view> glob_paths = {first, second};
  add_host_mime_database(registry_, {glob_paths, {}});
  EXPECT_EQ(registry_.find(".woff"), "font/woff");
  EXPECT_EQ(registry_.find(".ttf"), "");
}

TEST_F(HostMimeDatabaseTest, WithoutGlobsEveryTypeListReplacesInOrder) {
  registry_.set(".webp", "image/webp");
  const std::string first = write("first.types",
                                  "# type  extensions\n"
                                  "image/x-webp webp\n"
                                  "font/woff\twoff  woff-old # trailing comment\n"
                                  "application/x-empty\n"
                                  "text/markdown md\n");
  const std::string second = write("second.types", "text/x-markdown md\n");
  const std::vector<std::string_view> glob_paths = {missing_};
  const std::vector<std::string_view> type_paths = {first, missing_, second};
  add_host_mime_database(registry_, {glob_paths, type_paths});

  EXPECT_EQ(registry_.find(".webp"), "image/x-webp");
  EXPECT_EQ(registry_.find(".woff"), "font/woff");
  EXPECT_EQ(registry_.find(".woff-old"), "font/woff");
  EXPECT_EQ(registry_.find(".md"), "text/x-markdown; charset=utf-8");
  EXPECT_EQ(registry_.find(".#"), "");
  EXPECT_EQ(registry_.size(), 4u);
}

TEST_F(HostMimeDatabaseTest, NoFileThatOpensLeavesTheRegistryAsItWas) {
  registry_.set(".css", "text/css");
  const std::vector<std::string_view> paths = {missing_};
  add_host_mime_database(registry_, {paths, paths});
  EXPECT_EQ(registry_.find(".css"), "text/css; charset=utf-8");
  EXPECT_EQ(registry_.size(), 1u);
}

}  // namespace
}  // namespace larch::media
