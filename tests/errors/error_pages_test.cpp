#include "framework/errors/error_pages.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/errors/errors_fixture.h"

namespace larch::errors {
namespace {

using testing::Answer;

PageWriter writing(std::string_view text) {
  return [text](context::Context& context) { context.write_body(text); };
}

TEST(ErrorPagesTest, PageRegisteredEarlierKeepsItsPlace) {
  ErrorPages pages;
  EXPECT_TRUE(pages.add("404", writing("first")));
  EXPECT_FALSE(pages.add("404", writing("second")));
  Answer answer;
  const ErrorPages::Entry* entry = pages.find("404");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->status, 404);
  entry->writer(answer.context);
  EXPECT_EQ(answer.writer.body, "first");
}

TEST(ErrorPagesTest, LookupIsByExactCodeText) {
  ErrorPages pages;
  pages.add("404", writing("page"));
  for (std::string_view other : {"404 ", " 404", "0404", "40", "405", ""}) {
    EXPECT_FALSE(pages.contains(other)) << '"' << other << '"';
  }
  EXPECT_TRUE(pages.contains("404"));
}

TEST(ErrorPagesTest, CodeMustBeAThreeDigitStatus) {
  ErrorPages pages;
  for (std::string_view bad : {"", "40", "4040", "099", "40a", "+40", "-40", "abc"}) {
    EXPECT_THROW(pages.add(bad, writing("x")), std::invalid_argument) << '"' << bad << '"';
  }
  EXPECT_TRUE(pages.add("999", writing("x")));
  EXPECT_EQ(pages.find("999")->status, 999);
  EXPECT_TRUE(pages.add("100", writing("x")));
}

}  // namespace
}  // namespace larch::errors
