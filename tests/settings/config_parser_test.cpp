/*
 * Checks the configuration parser on text in memory and on real files. The text tests call
 * parse_text with an include reader that throws, or pass one value to substitute_environment, and
 * compare the result or the exact error text. The file tests write small trees and call
 * parse_file, so includes, relative paths, loops and operating-system errors take the real route.
 * Expected results are whole Sections maps, so an extra section or key fails a case just as a
 * wrong value does.
 */
#include "framework/settings/config_parser.h"

#include <gtest/gtest.h>

#include "tests/settings/fixture.h"

namespace larch::settings {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Takes the place of the reader that fetches an included file. It throws at once, so a text test
// that reached an include would fail instead of touching the disk.
std::string no_file(const std::filesystem::path& path) {
  throw ConfigError("open " + path.string() + ": no such file or directory");
}

Sections parse(std::string_view content) { return parse_text(content, "conf/app.conf", no_file); }

TEST(ConfigParser, ReadsLinesAsTheSyntaxSays) {
  // The byte-order mark has its own literal because a hex escape takes in every hex digit after
  // it, so the key's a would join \xBF. In the dsn case only the first equals sign splits, and the
  // value keeps the second. HTTPPort and httpport lower to one key, so 2 replaces 1. Text with
  // comments alone gives an empty map: the default section is not created up front.
  const struct {
    const char* name;
    std::string_view content;
    Sections expected;
  } cases[] = {
      {"keys before a header go to default, keys lowered",
       "AppName = site\n", {{"default", {{"appname", "site"}}}}},
      {"byte-order mark and carriage returns", "\xEF\xBB\xBF" "a = 1\r\nb = 2\r\n",
       {{"default", {{"a", "1"}, {"b", "2"}}}}},
      {"last line needs no line feed", "a=1\nb=2", {{"default", {{"a", "1"}, {"b", "2"}}}}},
      {"whole-line comments only", "# x\n; y\n  # z\nport = 9090 # comment\n",
       {{"default", {{"port", "9090 # comment"}}}}},
      {"split at the first equals sign", "dsn = user=a;pass=b\n",
       {{"default", {{"dsn", "user=a;pass=b"}}}}},
      {"later line wins across case", "HTTPPort = 1\nhttpport = 2\n",
       {{"default", {{"httpport", "2"}}}}},
      {"section lowered, not trimmed, exists without keys", "[ Dev ]\n[PROD]\n",
       {{" dev ", {}}, {"prod", {}}}},
      {"repeated header joins keys", "[dev]\na=1\n[other]\n[dev]\nb=2\n",
       {{"dev", {{"a", "1"}, {"b", "2"}}}, {"other", {}}}},
      {"quotes at both ends removed, blanks inside kept", "a = \"  two words \"\n",
       {{"default", {{"a", "  two words "}}}}},
      {"quotes only inside kept", "a = say \"hi\"\n", {{"default", {{"a", "say \"hi\""}}}}},
      {"every leading and trailing quote removed", "a = \"\"x\"\"\nb = \"\"\n",
       {{"default", {{"a", "x"}, {"b", ""}}}}},
      {"empty value and empty key", "a =\n= v\n", {{"default", {{"a", ""}, {"", "v"}}}}},
      {"only comments: no section at all", "# nothing\n\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.content), c.expected) << c.name;
  }
}

TEST(ConfigParser, RejectsLinesThatAreNotKeys) {
  // The message quotes the trimmed line with special characters escaped, so a tab shows as \t. A
  // header must end with its bracket, and an include takes one name: "[dev] # comment", "include a
  // b" and "includes x" are all treated as key lines and fail for want of an equals sign.
  const struct {
    std::string_view content;
    std::string message;
  } cases[] = {
      {"a = 1\n  Just Words  \n", "read the content error: \"Just Words\", should key = val"},
      {"[dev] # comment\n", "read the content error: \"[dev] # comment\", should key = val"},
      {"include a b\n", "read the content error: \"include a b\", should key = val"},
      {"includes x\n", "read the content error: \"includes x\", should key = val"},
      {"tab\there\n", "read the content error: \"tab\\there\", should key = val"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.content);
      // Reached only when parse returns; without it, a wrongly accepted line would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.content;
    } catch (const ConfigError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(ConfigParser, SubstitutesWholeValuesFromTheEnvironment) {
  const ScopedEnv set("LARCH_TEST_SET", "from-env");
  const ScopedEnv empty("LARCH_TEST_EMPTY", "");
  const ScopedEnv unset("LARCH_TEST_UNSET", std::nullopt);
  // A value is replaced only if it starts with "${" and ends with "}". "${LARCH_TEST_SET}tail}"
  // meets that, but the name stops at the first closing brace and "tail}" is dropped. The first
  // "||" ends the name, so "||a||b" gives the fallback "a||b". A variable that is set but empty
  // yields to the fallback like an unset one.
  const struct {
    std::string_view value;
    std::string expected;
  } cases[] = {
      {"${LARCH_TEST_SET}", "from-env"},
      {"${LARCH_TEST_SET||fallback}", "from-env"},
      {"${LARCH_TEST_UNSET||demo}", "demo"},
      {"${LARCH_TEST_EMPTY||demo}", "demo"},
      {"${LARCH_TEST_UNSET}", ""},
      {"${LARCH_TEST_UNSET||}", ""},
      {"${LARCH_TEST_UNSET||a||b}", "a||b"},
      {"${LARCH_TEST_SET}tail}", "from-env"},
      {"x${LARCH_TEST_SET}", "x${LARCH_TEST_SET}"},
      {"${LARCH_TEST_SET}x", "${LARCH_TEST_SET}x"},
      {"${}", ""},
      {"$}", "$}"},
      {"{LARCH_TEST_SET}", "{LARCH_TEST_SET}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(substitute_environment(c.value), c.expected) << c.value;
  }
  // Substitution comes after quote removal.
  EXPECT_EQ(parse("a = \"${LARCH_TEST_UNSET||demo}\"\n"),
            (Sections{{"default", {{"a", "demo"}}}}));
}

TEST(ConfigParserFiles, IncludeReadsTheLoweredNameBesideTheIncludingFile) {
  const TempDir dir;
  dir.write("conf/extra.conf", "top = from-extra\n[dev]\nport = 9\n");
  const auto main_file = dir.write("conf/app.conf",
                                   "[dev]\nport = 1\nname = a\nINCLUDE \"Extra.conf\"\nafter = 2\n");
  const Sections parsed = parse_file(main_file);
  // The included text starts in default, not in the section around the include line, so top lands
  // there. Its port 9 replaces the 1 read before it, and after still joins dev once the include is
  // done.
  EXPECT_EQ(parsed, (Sections{{"default", {{"top", "from-extra"}}},
                               {"dev", {{"port", "9"}, {"name", "a"}, {"after", "2"}}}}));
}

TEST(ConfigParserFiles, IncludeWithAbsolutePathAndNesting) {
  const TempDir dir;
  dir.write("other/deep.conf", "[deep]\nk = v\n");
  // Found beside mid.conf in other/, not beside app.conf: each relative include is resolved from
  // the file that holds it.
  dir.write("other/mid.conf", "include deep.conf\n");
  const auto main_file =
      dir.write("conf/app.conf", "include " + (dir.path() / "other/mid.conf").string() + "\n");
  EXPECT_EQ(parse_file(main_file), (Sections{{"default", {}}, {"deep", {{"k", "v"}}}}));
}

TEST(ConfigParserFiles, FailingIncludeFailsTheFileWithItsError) {
  const TempDir dir;
  dir.write("conf/bad.conf", "oops\n");
  const auto missing = dir.write("conf/a.conf", "include nothere.conf\n");
  const auto bad = dir.write("conf/b.conf", "include bad.conf\n");
  // The inner try checks the text and then rethrows, so EXPECT_THROW still fails if nothing is
  // thrown. A check in a catch block alone would be skipped silently.
  EXPECT_THROW(
      {
        try {
          parse_file(missing);
        } catch (const ConfigError& error) {
          EXPECT_EQ(error.what(), "open " + (dir.path() / "conf/nothere.conf").string() +
                                      ": no such file or directory");
          throw;
        }
      },
      ConfigError);
  EXPECT_THROW(
      {
        try {
          parse_file(bad);
        } catch (const ConfigError& error) {
          EXPECT_STREQ(error.what(), "read the content error: \"oops\", should key = val");
          throw;
        }
      },
      ConfigError);
}

TEST(ConfigParserFiles, IncludeLoopStopsAndNamesTheFiles) {
  const TempDir dir;
  // The two includes spell their paths differently, so the loop is seen only if paths are cleaned
  // before they are compared. The reported chain starts at app.conf, which is outside the loop,
  // and ends at the first file met twice.
  dir.write("conf/a.conf", "include ./b.conf\n");
  dir.write("conf/b.conf", "include ../conf/a.conf\n");
  const auto app = dir.write("conf/app.conf", "include a.conf\n");
  try {
    parse_file(app);
    FAIL() << "the loop was not seen";
  } catch (const ConfigError& error) {
    const std::string conf = (dir.path() / "conf").string();
    EXPECT_EQ(error.what(), "include loop: " + conf + "/app.conf -> " + conf + "/a.conf -> " +
                                conf + "/b.conf -> " + conf + "/a.conf");
  }
  // The shortest loop: SELF.conf is lowered to self.conf, the file that is being read.
  const auto self = dir.write("conf/self.conf", "include SELF.conf\n");
  EXPECT_THROW(parse_file(self), ConfigError);
}

TEST(ConfigParserFiles, SameFileIncludedTwiceIsNoLoop) {
  const TempDir dir;
  dir.write("conf/common.conf", "k = v\n");
  const auto app = dir.write("conf/app.conf", "include common.conf\n[x]\ninclude common.conf\n");
  // Only files still being read count for a loop, so a finished one may be included again. The
  // second include stands under [x], yet its key goes to default again and x stays empty.
  EXPECT_EQ(parse_file(app), (Sections{{"default", {{"k", "v"}}}, {"x", {}}}));
}

// Tests run as root, so a file without read permission can be read; the
// operating system's other refusals stand in for it.
TEST(ConfigParserFiles, ReadFailuresNameOperationPathAndReason) {
  const TempDir dir;
  std::filesystem::create_directories(dir.path() / "conf/app.conf");
  dir.write("plain/conf", "not a directory");
  // The first path is a directory, which opens and then fails at the read. The second runs through
  // a regular file and the third through a missing directory, so both fail at the open.
  const struct {
    std::filesystem::path path;
    std::string message;
  } cases[] = {
      {dir.path() / "conf/app.conf",
       "read " + (dir.path() / "conf/app.conf").string() + ": is a directory"},
      {dir.path() / "plain/conf/app.conf",
       "open " + (dir.path() / "plain/conf/app.conf").string() + ": not a directory"},
      {dir.path() / "none/app.conf",
       "open " + (dir.path() / "none/app.conf").string() + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      parse_file(c.path);
      ADD_FAILURE() << c.path;
    } catch (const ConfigError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace larch::settings
