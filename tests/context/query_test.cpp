/*
 * Decodes query strings into a FormValues and checks both the pairs kept and the error returned. A
 * bad pair does not stop the parsing: later pairs are still added, and the first failure is the
 * one reported. The decoding of single components is checked separately.
 */
#include "framework/context/query.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace larch::context {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the entries into plain pairs, so that order and duplicates can be compared at once.
Pairs pairs_of(const FormValues& form) {
  Pairs out;
  for (const auto& entry : form) out.emplace_back(entry.name, entry.value);
  return out;
}

struct QueryCase {
  std::string query;
  Pairs pairs;
  std::string error;  // "" when the query decodes
};

class ParseQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ParseQuery, GivesPairsInOrderAndTheFirstFailure) {
  const QueryCase& c = GetParam();
  FormValues form;
  const std::optional<std::string> error = parse_query(c.query, form);
  EXPECT_EQ(error.value_or(""), c.error);
  EXPECT_EQ(pairs_of(form), c.pairs);
}

// In a=1&b=2;c&d=4 the middle piece is dropped for its semicolon while a and d stay. Empty pieces
// between ampersands are skipped, but =c gives a pair with an empty name. Error texts quote the
// bad escape and write special characters in escaped form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseQuery,
    ::testing::Values(
        QueryCase{"", {}, ""},
        QueryCase{"a=1&b=2", {{"a", "1"}, {"b", "2"}}, ""},
        QueryCase{"a=1&a=2&b=3&a=4", {{"a", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}}, ""},
        QueryCase{"q=a+b&x=%41%2b%7e", {{"q", "a b"}, {"x", "A+~"}}, ""},
        QueryCase{"na%20me=v%3Dw", {{"na me", "v=w"}}, ""},
        QueryCase{"a=&b&=c", {{"a", ""}, {"b", ""}, {"", "c"}}, ""},
        QueryCase{"&&a=1&&", {{"a", "1"}}, ""},
        QueryCase{"a=1=2", {{"a", "1=2"}}, ""},
        QueryCase{"a=%zz", {}, "invalid URL escape \"%zz\""},
        QueryCase{"a=%4", {}, "invalid URL escape \"%4\""},
        QueryCase{"a=1&b=%", {{"a", "1"}}, "invalid URL escape \"%\""},
        QueryCase{"%g1=x&ok=1", {{"ok", "1"}}, "invalid URL escape \"%g1\""},
        QueryCase{"a=%\"\x01", {}, "invalid URL escape \"%\\\"\\x01\""},
        QueryCase{"a=1;b=2", {}, "invalid semicolon separator in query"},
        QueryCase{"a=1&b=2;c&d=4", {{"a", "1"}, {"d", "4"}},
                  "invalid semicolon separator in query"},
        QueryCase{"a=%zz&b=;", {}, "invalid URL escape \"%zz\""}));

TEST(UnescapeQueryComponent, DecodesOrRefuses) {
  EXPECT_EQ(unescape_query_component("a+b%21"), "a b!");
  // The string is built by count because a literal holding just a zero byte would be read as
  // empty.
  EXPECT_EQ(unescape_query_component("%00").value(), std::string(1, '\0'));
  EXPECT_FALSE(unescape_query_component("%x0"));
}

}  // namespace
}  // namespace larch::context
