#include "framework/staticfiles/directory_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "framework/staticfiles/open_file.h"
#include "tests/staticfiles/static_fixture.h"

namespace larch::staticfiles {
namespace {

constexpr std::string_view page_start =
    "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";

TEST(DirectoryListing, LinksAreUrlPathsAndTextsAreEscaped) {
  struct Case {
    DirectoryItem item;
    std::string_view line;
  };
  const Case cases[] = {
      {{"plain.txt", false}, "<a href=\"plain.txt\">plain.txt</a>\n"},
      {{"sub", true}, "<a href=\"sub/\">sub/</a>\n"},
      {{"a:b", false}, "<a href=\"./a:b\">a:b</a>\n"},
      {{"q?x#y%", false}, "<a href=\"q%3Fx%23y%25\">q?x#y%</a>\n"},
      {{"it's \"x\"", false}, "<a href=\"it%27s%20%22x%22\">it&#39;s &#34;x&#34;</a>\n"},
      {{"caf\xc3\xa9", false}, "<a href=\"caf%C3%A9\">caf\xc3\xa9</a>\n"},
      {{"<b>&", true}, "<a href=\"%3Cb%3E&/\">&lt;b&gt;&amp;/</a>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directory_listing_page({c.item}),
              std::string(page_start) + std::string(c.line) + "</pre>\n")
        << c.item.name;
  }
}

TEST(DirectoryListing, EntriesAreSortedByNameInByteOrder) {
  const std::string page =
      directory_listing_page({{"b", false}, {"B", false}, {"a", true}, {"_", false}});
  EXPECT_EQ(page, std::string(page_start) +
                      "<a href=\"B\">B</a>\n<a href=\"_\">_</a>\n<a href=\"a/\">a/</a>\n"
                      "<a href=\"b\">b</a>\n</pre>\n");
}

TEST(DirectoryListing, ReadsEntryKindsWithoutFollowingLinks) {
  testing::FileTree tree;
  tree.write("dir/file.txt", "x");
  tree.make_directory("dir/sub");
  std::filesystem::create_directory_symlink("sub", tree.root() / "dir/link");
  std::error_code error;
  const core::FileDescriptor directory = open_for_reading("dir", error);
  ASSERT_TRUE(directory);
  std::vector<DirectoryItem> items = read_directory(directory.get(), error);
  EXPECT_FALSE(error);
  std::sort(items.begin(), items.end(),
            [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "file.txt");
  EXPECT_FALSE(items[0].is_directory);
  EXPECT_EQ(items[1].name, "link");
  EXPECT_FALSE(items[1].is_directory);
  EXPECT_EQ(items[2].name, "sub");
  EXPECT_TRUE(items[2].is_directory);
}

TEST(DirectoryListing, TheSlashFormIsCleanedAndEncoded) {
  struct Case {
    std::string target;
    std::string_view location;
  };
  for (const Case& c : {Case{"/static", "/static/"}, Case{"/static/./docs", "/static/docs/"},
                        Case{"/static//docs?a=%20", "/static/docs/?a=%20"},
                        Case{"/static/caf%C3%A9", "/static/caf%C3%A9/"},
                        Case{"/static/a%0D%0Ab", "/static/a%0D%0Ab/"}}) {
    testing::Exchange exchange("GET", c.target);
    redirect_to_slash_form(exchange.context);
    EXPECT_EQ(exchange.status(), 302) << c.target;
    EXPECT_EQ(exchange.field("Location"), c.location) << c.target;
  }
}

}  // namespace
}  // namespace larch::staticfiles
