#include "framework/core/path_clean.h"

#include <gtest/gtest.h>

namespace larch::core {
namespace {

TEST(PathCleanTest, CleansLexically) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      // The router's example paths.
      {"/", "/"},
      {"/fortnite", "/fortnite"},
      {"/fortnite/", "/fortnite"},
      {"//fortnite", "/fortnite"},
      {"/./fortnite", "/fortnite"},
      {"/fortnite/.", "/fortnite"},
      {"/fortnite/..", "/"},
      {"/..", "/"},
      {"/fortnite/../", "/"},
      {"/fortnite.json/", "/fortnite.json"},
      {"/fortnite/...", "/fortnite/..."},
      // Each rule alone.
      {"", "."},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/../c", "a/c"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/../../b/..", ".."},
      {"/../../a", "/a"},
      {"a/", "a"},
      {".", "."},
      {"./", "."},
      {"..", ".."},
      {"a/..", "."},
      {"//", "/"},
      {"/a/b/c/../../..", "/"},
      {"/a/b/c/../../../..", "/"},
      {"/.hidden/..x/x..", "/.hidden/..x/x.."},
      {"abc/def/../../..", ".."},
      {"/日本/./語/", "/日本/語"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_path(c.path), c.expected) << '"' << c.path << '"';
  }
}

TEST(PathCleanTest, CleanInputIsReturnedWithoutCopying) {
  std::string buffer = "untouched";
  for (std::string_view path : {"/", "/fortnite", "a/b", "../a", "/fortnite/", "/fortnite/."}) {
    const std::string_view cleaned = clean_path(path, buffer);
    EXPECT_EQ(cleaned.data(), path.data()) << path;
    EXPECT_EQ(buffer, "untouched") << path;
  }
  EXPECT_EQ(clean_path("/fortnite/.", buffer), "/fortnite");
}

TEST(PathCleanTest, BufferIsReusedAcrossCalls) {
  std::string buffer;
  EXPECT_EQ(clean_path("//a/./b", buffer), "/a/b");
  EXPECT_EQ(clean_path("x//y", buffer), "x/y");
  EXPECT_EQ(buffer, "x/y");
}

}  // namespace
}  // namespace larch::core
