/*
 * Checks how values are read from sections held in memory: lookup by "section::key", typed reads
 * that prefer the run mode's section to default, fallbacks, whole sections, and a replacement
 * while other threads read. The lookup, run-mode and section tests share one sample through a
 * const reference, so their order does not matter. The locking test changes its configuration and
 * therefore builds its own.
 */
#include "framework/settings/configuration.h"

#include <gtest/gtest.h>

#include <thread>

namespace larch::settings {
namespace {

// Built on first use and shared. In dev, port "nine", gzip "maybe" and the empty methods are there
// to fail, which sends those reads on to default.
Configuration& sample() {
  static Configuration config(Sections{
      {"default",
       {{"appname", "site"}, {"port", "8080"}, {"gzip", "true"}, {"methods", "GET;POST"},
        {"ratio", "0.5"}, {"empty", ""}}},
      {"dev",
       {{"appname", "devsite"}, {"port", "nine"}, {"gzip", "maybe"}, {"methods", ""},
        {"ratio", "2.5"}, {"empty", ""}}},
      {"staging", {{"port", "7070"}, {"methods", "PUT"}}},
      {"listen", {{"httpaddr", "127.0.0.1"}}},
  });
  return config;
}

TEST(ConfigurationLookup, SplitsSectionAndKeyAtDoubleColons) {
  const Configuration& config = sample();
  EXPECT_EQ(config.lookup("AppName"), "site");
  EXPECT_EQ(config.lookup("DEV::APPNAME"), "devsite");
  EXPECT_EQ(config.lookup("listen::httpaddr::ignored"), "127.0.0.1");
  EXPECT_EQ(config.lookup("missing"), "");
  EXPECT_EQ(config.lookup("nosection::appname"), "");
  // A single colon does not separate, so the whole text is looked up as one key.
  EXPECT_EQ(config.lookup("dev:appname"), "");
}

TEST(ConfigurationRunModeReads, PreferTheRunModeSectionWhenItsValueReads) {
  const Configuration& config = sample();
  EXPECT_EQ(config.text("dev", "AppName"), "devsite");
  EXPECT_EQ(config.text("prod", "AppName"), "site");
  EXPECT_EQ(config.text("dev", "Empty"), "");
  // The key exists in both sections with an empty value, and empty text counts as missing here.
  EXPECT_EQ(config.text_or("dev", "Empty", "fallback"), "fallback");

  EXPECT_EQ(*config.integer("staging", "port"), 7070);
  EXPECT_EQ(*config.integer("dev", "port"), 8080);  // "nine" does not read
  EXPECT_TRUE(*config.boolean("dev", "gzip"));      // "maybe" does not read
  EXPECT_DOUBLE_EQ(*config.number("dev", "ratio"), 2.5);

  EXPECT_EQ(config.list("dev", "methods"), (std::vector<std::string>{"GET", "POST"}));
  // The run mode's list replaces the default one; the two are not joined.
  EXPECT_EQ(config.list("staging", "methods"), (std::vector<std::string>{"PUT"}));
}

TEST(ConfigurationRunModeReads, FailureOfTheDefaultSectionIsTheResult) {
  const Configuration& config = sample();
  // Neither section reads as an integer: "devsite" fails first, then "site" from default, and the
  // error quotes the second. A missing key reads as empty text, which is why the next message
  // quotes "".
  const auto port = config.integer("dev", "appname");
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error(), "parsing \"site\": invalid syntax");
  EXPECT_EQ(config.boolean("dev", "missing").error(), "parsing \"\": invalid syntax");
  EXPECT_EQ(config.integer_or("dev", "missing", 20), 20);
  EXPECT_EQ(config.boolean_or("dev", "appname", true), true);
  EXPECT_DOUBLE_EQ(config.number_or("prod", "appname", 1.25), 1.25);
  EXPECT_EQ(config.list_or("prod", "missing", {"GET"}), (std::vector<std::string>{"GET"}));
}

TEST(ConfigurationSection, ReadsAWholeSectionWithoutRunMode) {
  const Configuration& config = sample();
  const auto listen = config.section("Listen");
  ASSERT_TRUE(listen);
  EXPECT_EQ(listen->at("httpaddr"), "127.0.0.1");
  EXPECT_FALSE(config.section("absent"));
  EXPECT_TRUE(config.section_or("absent", {{"a", "b"}}).contains("a"));
}

TEST(ConfigurationEmpty, FindsNothing) {
  const Configuration config;
  EXPECT_EQ(config.text("prod", "AppName"), "");
  EXPECT_FALSE(config.integer("prod", "HTTPPort"));
  EXPECT_FALSE(config.boolean("prod", "EnableGzip"));
  EXPECT_TRUE(config.list("prod", "includedMethods").empty());
}

TEST(ConfigurationLocking, ReadsRunAlongsideAReplace) {
  Configuration config(Sections{{"default", {{"k", "1"}}}});
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    // A reader may see the old 1 or the new 2, but nothing else, such as an empty value from a
    // half-done replace. The overlap is left to the scheduler, so a pass does not prove that the
    // reads and the replace met.
    readers.emplace_back([&config] {
      for (int n = 0; n < 2000; ++n) {
        const std::string value = config.lookup("k");
        // ASSERT_TRUE returns from this lambda only, so a failing reader ends its own thread and
        // the joins below still run.
        ASSERT_TRUE(value == "1" || value == "2") << value;
      }
    });
  }
  config.replace(Sections{{"default", {{"k", "2"}}}});
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(config.lookup("k"), "2");
}

}  // namespace
}  // namespace larch::settings
