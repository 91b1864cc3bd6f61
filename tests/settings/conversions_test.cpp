/*
 * Pins down which texts the conversions accept: integers, booleans, floating-point numbers and
 * lists split at semicolons. The parse functions return a result that tests true on success and
 * otherwise holds an error text. They take the whole text or nothing, so a stray blank or trailing
 * characters mean failure, not a partial read. split_list has no failure and returns its items
 * directly.
 */
#include "framework/settings/conversions.h"

#include <gtest/gtest.h>

#include <limits>

namespace larch::settings {
namespace {

TEST(ParseInteger, AcceptsOnlySignAndDecimalDigits) {
  // The two long accepted values are the ends of the signed 64-bit range, and one above the
  // maximum must fail, not wrap. "007" is decimal 7, not octal. "+-1" catches a parser that strips
  // the plus and then accepts "-1".
  const struct {
    std::string_view text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"9090", 9090},
      {"+9090", 9090},
      {"-17", -17},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {" 9090", std::nullopt},
      {"9090 # comment", std::nullopt},
      {"0x1F", std::nullopt},
      {"1_000", std::nullopt},
      {"1,000", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_integer(c.text);
    EXPECT_EQ(parsed.ok(), c.expected.has_value()) << c.text;
    // Both are tested, so a wrong outcome is reported above without reading a value that is not
    // there.
    if (c.expected && parsed) {
      EXPECT_EQ(*parsed, *c.expected) << c.text;
    }
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty()) << c.text;
    }
  }
}

TEST(ParseBoolean, KnowsExactlyTheWordList) {
  for (std::string_view word : {"1", "t", "T", "true", "TRUE", "True", "YES", "yes", "Yes", "Y",
                                "y", "ON", "on", "On"}) {
    const auto parsed = parse_boolean(word);
    ASSERT_TRUE(parsed) << word;
    EXPECT_TRUE(*parsed) << word;
  }
  for (std::string_view word : {"0", "f", "F", "false", "FALSE", "False", "NO", "no", "No", "N",
                                "n", "OFF", "off", "Off"}) {
    const auto parsed = parse_boolean(word);
    ASSERT_TRUE(parsed) << word;
    EXPECT_FALSE(*parsed) << word;
  }
  // Case is not folded: true, TRUE and True are listed, tRUE is not. Blanks are not trimmed
  // either.
  for (std::string_view word : {"2", "", "tRUE", "oN", " on", "yes "}) {
    EXPECT_FALSE(parse_boolean(word)) << word;
  }
}

TEST(ParseBoolean, FailureQuotesTheText) {
  EXPECT_EQ(parse_boolean("2").error(), "parsing \"2\": invalid syntax");
  EXPECT_EQ(parse_boolean("a\"b").error(), "parsing \"a\\\"b\": invalid syntax");
}

TEST(ParseFloat, ReadsSignedDecimalNumbers) {
  // "1e999" is beyond the range of a double and must fail instead of turning into infinity.
  const struct {
    std::string_view text;
    std::optional<double> expected;
  } cases[] = {
      {"1.5", 1.5}, {"-2", -2.0}, {"+3e2", 300.0}, {".25", 0.25},
      {"", std::nullopt}, {"+", std::nullopt}, {"--1", std::nullopt}, {"+-1", std::nullopt},
      {"1.5x", std::nullopt}, {" 1", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_float(c.text);
    EXPECT_EQ(parsed.ok(), c.expected.has_value()) << c.text;
    if (c.expected && parsed) {
      EXPECT_DOUBLE_EQ(*parsed, *c.expected) << c.text;
    }
  }
}

TEST(SplitList, KeepsEmptyItemsButGivesNothingForEmptyText) {
  // Otherwise n semicolons give n + 1 items, so ";" gives two empty ones. Empty text is the
  // exception, with no item instead of one.
  EXPECT_TRUE(split_list("").empty());
  EXPECT_EQ(split_list("GET"), (std::vector<std::string>{"GET"}));
  EXPECT_EQ(split_list("a;;b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_list(";"), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace larch::settings
