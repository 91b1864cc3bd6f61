#include "framework/templates/functions/html.h"

#include <gtest/gtest.h>

namespace larch::templates {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(HtmlToText, FollowsTheSteps) {
  const Case cases[] = {
      {"<P>Hi  there</P>", "Hi\nthere"},
      {"a<br>b", "a\nb"},
      {"a b<br>c", "a b\nc"},            // a single blank stays
      {"a <b>bold</b> b", "a\nbold\nb"},   // a blank beside a tag makes a run
      {"a\t\tb  \r\nc", "a\nb\nc"},
      {"<STYLE type=x>p { color: red }</Style>a<SCRIPT>x()</script>b", "ab"},
      {"<script>1</script>x<script>2</script>", "x"},
      {"<style>unclosed", "unclosed"},
      {"a<div\nclass=x>b", "a\nb"},       // a tag may span lines
      {"a<b<c>d", "a\nd"},                // up to the first ">"
      {"a<>b", "a<>b"},                   // "<>" holds no character
      {"x <> y>", "x"},
      {"a < b", "a < b"},
      {"&amp; &lt;", "&amp; &lt;"},       // references stay
      {"  \n text \n ", "text"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.input), c.expected) << c.input;
}

TEST(QuoteHtml, EscapesAndMakesBlanksNonBreaking) {
  const Case cases[] = {
      {"a<b c", "a&lt;b&nbsp;c"},
      {"&'<>\"", "&amp;&#39;&lt;&gt;&#34;"},
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "&ldquo;q&rdquo;"},
      {"\xE2\x80\x93 \xE2\x80", "\xE2\x80\x93&nbsp;\xE2\x80"},  // other and cut sequences stay
      {" x ", "&nbsp;x&nbsp;"},
      {"\tx\n", "x"},
      {"&amp;", "&amp;amp;"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_html(c.input), c.expected) << c.input;
}

TEST(UnquoteHtml, DecodesReferencesAsInTextThenTrims) {
  const Case cases[] = {
      {"a&AMPb&notit;", "a&b\xC2\xAC" "it;"},
      {" &nbsp;a&#32;&#9;", "a"},  // decoded white space is trimmed too
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_html(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace larch::templates
