#include "framework/staticfiles/preconditions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace larch::staticfiles {
namespace {

// 1994-11-06 08:49:37 and half a second.
constexpr FileTime modified{784111777, 500000000};
constexpr std::string_view at_modified = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr std::string_view before = "Sun, 06 Nov 1994 08:49:36 GMT";
constexpr std::string_view after = "Sun, 06 Nov 1994 08:49:38 GMT";

using Fields = std::initializer_list<std::pair<std::string_view, std::string_view>>;

http::Header header_of(Fields fields) {
  http::Header header;
  for (auto [name, value] : fields) header.add(name, value);
  return header;
}

TEST(Preconditions, FollowTheOrderAndPrecedenceOfTheStandard) {
  struct Case {
    const char* what;
    Fields fields;
    Precondition expected;
  };
  const Case cases[] = {
      {"no conditions", {}, Precondition::proceed},
      {"modified since: equal in whole seconds",
       {{"If-Modified-Since", at_modified}},
       Precondition::not_modified},
      {"modified since: later", {{"If-Modified-Since", after}}, Precondition::not_modified},
      {"modified since: earlier", {{"If-Modified-Since", before}}, Precondition::proceed},
      {"modified since: not a date", {{"If-Modified-Since", "yesterday"}}, Precondition::proceed},
      {"none match: any", {{"If-None-Match", "*"}}, Precondition::not_modified},
      {"none match: in a list", {{"If-None-Match", "\"a\", *"}}, Precondition::not_modified},
      {"none match: a tag, which never matches, hides modified since",
       {{"If-None-Match", "\"a\""}, {"If-Modified-Since", after}},
       Precondition::proceed},
      {"match: any", {{"If-Match", "*"}}, Precondition::proceed},
      {"match: a tag", {{"If-Match", "\"a\""}}, Precondition::failed},
      {"unmodified since: earlier", {{"If-Unmodified-Since", before}}, Precondition::failed},
      {"unmodified since: equal", {{"If-Unmodified-Since", at_modified}}, Precondition::proceed},
      {"unmodified since: not a date", {{"If-Unmodified-Since", "x"}}, Precondition::proceed},
      {"match decides over unmodified since",
       {{"If-Match", "*"}, {"If-Unmodified-Since", before}},
       Precondition::proceed},
      {"a failed match decides over none match",
       {{"If-Match", "\"a\""}, {"If-None-Match", "*"}},
       Precondition::failed},
      {"unmodified since passes, then modified since",
       {{"If-Unmodified-Since", after}, {"If-Modified-Since", after}},
       Precondition::not_modified},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate_preconditions(header_of(c.fields), modified), c.expected) << c.what;
  }
}

TEST(Preconditions, AFileWithoutADateIgnoresDateConditions) {
  const FileTime epoch{};
  EXPECT_EQ(evaluate_preconditions(header_of({{"If-Modified-Since", after}}), epoch),
            Precondition::proceed);
  EXPECT_EQ(evaluate_preconditions(header_of({{"If-Unmodified-Since", before}}), epoch),
            Precondition::proceed);
  EXPECT_EQ(evaluate_preconditions(header_of({{"If-None-Match", "*"}}), epoch),
            Precondition::not_modified);
}

TEST(Preconditions, IfRangeMatchesOnlyTheExactDate) {
  EXPECT_TRUE(if_range_matches(header_of({}), modified));
  EXPECT_TRUE(if_range_matches(header_of({{"If-Range", at_modified}}), modified));
  EXPECT_FALSE(if_range_matches(header_of({{"If-Range", after}}), modified));
  EXPECT_FALSE(if_range_matches(header_of({{"If-Range", "\"tag\""}}), modified));
  EXPECT_FALSE(if_range_matches(header_of({{"If-Range", "W/\"tag\""}}), modified));
  EXPECT_FALSE(if_range_matches(header_of({{"If-Range", "garbage"}}), modified));
}

}  // namespace
}  // namespace larch::staticfiles
