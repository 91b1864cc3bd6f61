#include "framework/templates/escaping/escape_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/value.h"
#include "framework/templates/escaping/transition.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;

// The output of one value printed after `before` (template text, walked from
// element text) and followed by `after`.
struct Case {
  const char* before;
  Value value;
  const char* expected;  // the value's escaped form
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.before << "{{.}}"; }

std::string print(const Case& c) {
  TextTransition t = transition_text(EscapeContext{}, c.before);
  EXPECT_EQ(t.error, "") << c.before;
  PlanResult planned = plan_for(t.after);
  EXPECT_EQ(planned.error, "") << c.before;
  std::string out;
  planned.plan.apply(out, c.value);
  return out;
}

class PrintedValue : public ::testing::TestWithParam<Case> {};

TEST_P(PrintedValue, IsEscapedForItsContext) { EXPECT_EQ(print(GetParam()), GetParam().expected); }

const Value markup(Kind::Html, "<b class=\"x\">a &amp; b</b><!-- c -->");

INSTANTIATE_TEST_SUITE_P(
    ElementText, PrintedValue,
    ::testing::Values(
        Case{"<p>", Value("\"><script>alert(1)</script>"),
             "&#34;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        Case{"<p>", Value("O'Neil & Sons"), "O&#39;Neil &amp; Sons"},
        Case{"<p>", Value(std::string("a\0b", 3)), "a\xEF\xBF\xBD" "b"},
        Case{"<p>", Value("Grüße, ☃ 東京"), "Grüße, ☃ 東京"},
        Case{"<p>", Value(42), "42"},
        Case{"<p>", Value(), ""},
        Case{"<p>", markup, "<b class=\"x\">a &amp; b</b><!-- c -->"},
        Case{"<p>", Value(Kind::JS, "<x>"), "&lt;x&gt;"},
        // The value never becomes markup, whatever the preceding text.
        Case{"<p>a < b ", Value("<script>"), "&lt;script&gt;"},
        Case{"<!-- c --><p>", Value("<"), "&lt;"},
        Case{"<script>x</script><p>", Value("<"), "&lt;"},
        Case{"<title>", markup, "&lt;b class=&#34;x&#34;&gt;a &amp;amp; b&lt;/b&gt;&lt;!-- c --&gt;"},
        Case{"<textarea>", Value("</textarea><script>"), "&lt;/textarea&gt;&lt;script&gt;"},
        Case{"<script type=\"text/template\">", Value("<b>"), "&lt;b&gt;"},
        Case{"<!-- ", Value("-->"), ""}));

INSTANTIATE_TEST_SUITE_P(
    Attributes, PrintedValue,
    ::testing::Values(
        Case{"<p title=\"", Value("\"><script>"), "&#34;&gt;&lt;script&gt;"},
        Case{"<p title='", Value("' onmouseover='a"), "&#39; onmouseover=&#39;a"},
        Case{"<img alt=", Value("a onerror=alert(1)"), "a&#32;onerror&#61;alert(1)"},
        Case{"<img alt=", Value("x\t`y`\n>"), "x&#9;&#96;y&#96;&#10;&gt;"},
        Case{"<img alt=\"", markup, "a &amp; b"},
        Case{"<img alt=", markup, "a&#32;&amp;&#32;b"},
        Case{"<p title=\"", Value(std::string("\0", 1)), "\xEF\xBF\xBD"},
        Case{"<p ", Value("title"), "title"},
        Case{"<p class=x ", Value("data-id"), "data-id"},
        Case{"<p ", Value("onclick"), "ZlarchZ"},
        Case{"<p ", Value("ONMOUSEOVER"), "ZlarchZ"},
        Case{"<p ", Value("style"), "ZlarchZ"},
        Case{"<p ", Value("srcset"), "ZlarchZ"},
        Case{"<p ", Value("href"), "ZlarchZ"},
        Case{"<p ", Value("xlink:href"), "ZlarchZ"},
        Case{"<p ", Value("dataurl"), "ZlarchZ"},
        Case{"<p ", Value("a b"), "ZlarchZ"},
        Case{"<p ", Value("x=\"y\""), "ZlarchZ"},
        Case{"<p ", Value(Kind::HtmlAttr, "checked"), "checked"}));

INSTANTIATE_TEST_SUITE_P(
    Urls, PrintedValue,
    ::testing::Values(
        Case{"<a href=\"", Value("javascript:alert(1)"), "#ZlarchZ"},
        Case{"<a href=\"", Value("JavaScript:alert(1)"), "#ZlarchZ"},
        Case{"<a href=\"", Value("  \tjavascript:alert(1)"), "#ZlarchZ"},
        Case{"<a href=\"", Value("java\nscript:alert(1)"), "#ZlarchZ"},
        Case{"<a href=\"", Value("data:text/html,<script>"), "#ZlarchZ"},
        Case{"<a href='", Value("vbscript:x"), "#ZlarchZ"},
        Case{"<a href=", Value("javascript:alert(1)"), "#ZlarchZ"},
        Case{"<img src=\"", Value("javascript:alert(1)"), "#ZlarchZ"},
        Case{"<form action=\"", Value("javascript:alert(1)"), "#ZlarchZ"},
        Case{"<a data-url=\"", Value("javascript:alert(1)"), "#ZlarchZ"},
        Case{"<a href=\"", Value("http://example.com/a b?c=d&e=\"f\""),
             "http://example.com/a%20b?c=d&amp;e=%22f%22"},
        Case{"<a href=\"", Value("HTTPS://example.com/%41%zz"), "HTTPS://example.com/%41%25zz"},
        Case{"<a href=\"", Value("mailto:ann@example.com"), "mailto:ann@example.com"},
        Case{"<a href=\"", Value("/wiki/Grüße"), "/wiki/Gr%C3%BC%C3%9Fe"},
        Case{"<a href=\"", Value("a:b/c"), "#ZlarchZ"},
        Case{"<a href=\"", Value("a/b:c"), "a/b:c"},
        Case{"<a href=\"", Value(Kind::URL, "javascript:void(0)"), "javascript:void(0)"},
        Case{"<a href=\"", Value(), ""},
        // The scheme may still be spelled: a colon in the value is no scheme.
        Case{"<a href=\"java", Value("script:alert(1)"), "script%3Aalert(1)"},
        Case{"<a href=\"/path/", Value("x:y z"), "x:y%20z"},
        Case{"<a href=\"/search?q=", Value("a&b c/d#e"), "a%26b%20c%2Fd%23e"},
        Case{"<a href=\"/x#", Value("a b"), "a%20b"},
        // Character references in the template text count as what they decode to.
        Case{"<a href=\"/search&#63;q=", Value("a/b"), "a%2Fb"},
        Case{"<a href=\"/search&quest;q=", Value("a/b"), "a%2Fb"},
        Case{"<a href=\"http&#x3a;", Value("a:b"), "a:b"},
        Case{"<img srcset=\"", Value("/a.png 1x, javascript:alert(1) 2x,/b c.png 100w"),
             "/a.png 1x, #ZlarchZ 2x, /b"},
        Case{"<img srcset=\"", Value("/a.png 1.5x,/b.png"), "/a.png 1.5x, /b.png"},
        Case{"<img srcset=\"", Value("/a.png onerror=x"), "/a.png"},
        Case{"<img srcset=\"", Value(Kind::Srcset, "a.png 1x, b.png 2x"), "a.png 1x, b.png 2x"}));

INSTANTIATE_TEST_SUITE_P(
    Scripts, PrintedValue,
    ::testing::Values(
        Case{"<script>var a = ", Value("</script><script>alert(1)"),
             R"~( "\u003c\/script\u003e\u003cscript\u003ealert(1)" )~"},
        Case{"<script>var a = ", Value("\"'`\\\n\r\t\u2028\u2029"),
             R"~( "\"\u0027\u0060\\\n\r\t\u2028\u2029" )~"},
        Case{"<script>var a = ", Value(std::string("\0&", 2)), R"~( "\u0000\u0026" )~"},
        Case{"<script>var a = ", Value(42), " 42 "},
        Case{"<script>var a = ", Value(-1.5), " -1.5 "},
        Case{"<script>var a = ", Value(true), " true "},
        Case{"<script>var a = ", Value(), " null "},
        Case{"<script>var a = ", Value(core::List{1, "a", Value(), core::List{}}),
             R"~( [1,"a",null,[]] )~"},
        Case{"<script>var a = ", Value(core::Map{{"k", "<"}, {"a", false}}),
             R"~( {"a":false,"k":"\u003c"} )~"},
        Case{"<script>var a = ", Value(Kind::JS, "f(1)"), "f(1)"},
        Case{"<script>var a = ", Value(Kind::Html, "<b>"), R"~( "\u003cb\u003e" )~"},
        Case{"<script type=\"module\">var a = ", Value("x"), R"~( "x" )~"},
        Case{"<script>var s = \"", Value("\"; alert(1); //"), R"~(\"; alert(1); \/\/)~"},
        Case{"<script>var s = '", Value("</script>"), R"~(\u003c\/script\u003e)~"},
        Case{"<script>var s = '", Value("it's"), R"~(it\'s)~"},
        Case{"<script>var s = \"", Value(Kind::JSStr, "\\u0041"), R"~(\u0041)~"},
        Case{"<script>var s = \"", Value(), ""},
        Case{"<script>var s = `", Value("${alert(1)}`"), R"~(\$\{alert(1)}\`)~"},
        Case{"<script>var s = `${a}", Value("`"), R"~(\`)~"},
        Case{"<script>var s = `${ {a: 1}.a } ", Value("$"), R"~(\$)~"},
        Case{"<script>var r = /", Value("a.b/c[d]"), R"~(a\.b\/c\[d\])~"},
        Case{"<script>var r = /x[", Value("]-\"<"), R"~(\]\u002d\u0022\u003c)~"},
        Case{"<script>var x = a / ", Value(2), " 2 "},
        Case{"<script>return /", Value("."), R"~(\.)~"},
        Case{"<script>x = 1 // ", Value("\nalert(1)"), ""},
        Case{"<script>x = 1 /* ", Value("*/alert(1)"), ""},
        Case{"<button onclick=\"f(", Value("\"); alert(1); (\""),
             R"~( &#34;\&#34;); alert(1); (\&#34;&#34; )~"},
        Case{"<button onclick='f(\"", Value("'"), R"~(\&#39;)~"},
        Case{"<button onclick=\"f(&quot;", Value("\""), R"~(\&#34;)~"}));

// The browser percent-decodes a javascript: URL and runs it: a value there is
// escaped as JS, then percent-encoded, so that decoding gives back the
// escaped JS and nothing more.
INSTANTIATE_TEST_SUITE_P(
    JavascriptUrls, PrintedValue,
    ::testing::Values(
        Case{"<a href=\"javascript:void(", Value("alert(1)"), "%20%22alert%281%29%22%20"},
        Case{"<a href=\"javascript:alert('", Value("');alert(1);//"),
             "%5C%27%29%3Balert%281%29%3B%5C%2F%5C%2F"},
        // An escape in the value is not decoded into a quote.
        Case{"<a href=\"javascript:alert('", Value("%27);alert(1)//"),
             "%2527%29%3Balert%281%29%5C%2F%5C%2F"},
        Case{"<a href=\"javascript:f('", Value(Kind::JSStr, "a\\'b"), "a%5C%27b"},
        Case{"<a href=\"javascript:f(`", Value("${x}"), "%5C%24%5C%7Bx%7D"},
        Case{"<a href=\"javascript:f(", Value(42), "%2042%20"},
        Case{"<a href=\"javascript:f() // ", Value("x"), ""},
        Case{"<a href=javascript:f(", Value("a b"), "%20%22a%20b%22%20"},
        Case{"<iframe src=\"javascript:f(", Value("x"), "%20%22x%22%20"},
        Case{"<form action=\"javascript:f(", Value("x"), "%20%22x%22%20"},
        // The scheme as the URL parser reads it.
        Case{"<a href=\" \tJava\nScript:f(", Value("x"), "%20%22x%22%20"},
        Case{"<a href=\"javascript&#58;f(", Value("x"), "%20%22x%22%20"},
        Case{"<a href=\"&#x6A;avascript:f(", Value("x"), "%20%22x%22%20"},
        // The template's own escapes are decoded before the JS is read:
        // here the value stands in a string.
        Case{"<a href=\"javascript:f(%27", Value("'"), "%5C%27"},
        // Other schemes keep URL escaping.
        Case{"<a href=\"javascripts:", Value("'x'"), "&#39;x&#39;"},
        Case{"<a href=\"myjavascript:", Value("'x'"), "&#39;x&#39;"},
        Case{"<a href=\"/javascript:", Value("'x'"), "&#39;x&#39;"},
        Case{"<a href=\"https://javascript:", Value("a b"), "a%20b"}));

INSTANTIATE_TEST_SUITE_P(
    StyleSheets, PrintedValue,
    ::testing::Values(
        Case{"<p style=\"color: ", Value("red"), "red"},
        Case{"<p style=\"margin: ", Value("10px -2.5em 0 50%"), "10px -2.5em 0 50%"},
        Case{"<p style=\"font-family: ", Value("Arial, sans-serif"), "Arial, sans-serif"},
        Case{"<p style=\"color: ", Value("#fFf"), "#fFf"},
        Case{"<p style=\"color: ", Value("#ff"), "ZlarchZ"},
        Case{"<p style=\"width: ", Value("expression(alert(1))"), "ZlarchZ"},
        Case{"<p style=\"background: ", Value("url(javascript:alert(1))"), "ZlarchZ"},
        Case{"<p style=\"color: ", Value("red; background: blue"), "ZlarchZ"},
        Case{"<p style=\"color: ", Value("r\\65 d"), "ZlarchZ"},
        Case{"<p style=\"color: ", Value("\"><script>"), "ZlarchZ"},
        Case{"<p style=\"color: ", Value(Kind::CSS, "rgb(1,2,3)"), "rgb(1,2,3)"},
        Case{"<p style=\"color: ", Value(), ""},
        Case{"<style>p { color: ", Value("</style><script>"), "ZlarchZ"},
        Case{"<style>p { background: url(", Value("javascript:alert(1)"), "#ZlarchZ"},
        Case{"<style>p { background: url(", Value("a b)c'd"), "a%20b%29c%27d"},
        Case{"<style>p { background: url(\"/img/", Value("a\"b"), "a%22b"},
        Case{"<p style=\"background: url('", Value("javascript:x"), "#ZlarchZ"},
        Case{"<style>p:after { content: \"", Value("\"</style>"), R"~(\22\3c\2fstyle\3e)~"},
        Case{"<style>p:after { content: '", Value("a\nb"), R"~(a\a b)~"},
        Case{"<style>/* ", Value("*/ p { color: red }"), ""}));

TEST(OwnEscaper, IsNotRepeatedInItsContext) {
  struct OwnCase {
    const char* before;
    OwnEscaper own;
    std::vector<Escaper> steps;
  };
  const OwnCase cases[] = {
      {"<p>", OwnEscaper::Html, {}},
      {"<p title=\"", OwnEscaper::Html, {}},
      {"<p title=", OwnEscaper::Html, {Escaper::AttrUnquotedEscaped}},
      {"<script>var s = \"", OwnEscaper::Js, {}},
      {"<a onclick=\"var s = '", OwnEscaper::Js, {Escaper::Attr}},
      {"<a href=\"/?q=", OwnEscaper::UrlQuery, {Escaper::Attr}},
      {"<a href=\"", OwnEscaper::UrlQuery, {Escaper::Attr}},
      {"<a href=\"javascript:f('", OwnEscaper::Js, {Escaper::UrlQuery, Escaper::Attr}},
      {"<a href=\"javascript:f('", OwnEscaper::UrlQuery,
       {Escaper::JsString, Escaper::UrlQuery, Escaper::Attr}},
      // Elsewhere the language's escapers get the context's escaping on top.
      {"<script>var a = ", OwnEscaper::Html, {Escaper::JsValue}},
      {"<a href=\"", OwnEscaper::Html, {Escaper::UrlFilter, Escaper::UrlNormalize, Escaper::Attr}},
      {"<p>", OwnEscaper::Js, {Escaper::Html}},
  };
  for (const auto& c : cases) {
    PlanResult planned = plan_for(transition_text(EscapeContext{}, c.before).after, c.own);
    std::vector<Escaper> steps(planned.plan.steps().begin(), planned.plan.steps().end());
    EXPECT_EQ(steps, c.steps) << c.before;
  }
}

TEST(OwnEscaper, HtmlEscapedTextInAnUnquotedValueStillLosesItsBlanks) {
  PlanResult planned = plan_for(transition_text(EscapeContext{}, "<img alt=").after, OwnEscaper::Html);
  std::string out;
  planned.plan.apply(out, Value("a&amp;b onerror=x"));
  EXPECT_EQ(out, "a&amp;b&#32;onerror&#61;x");
}

TEST(Plan, RefusesPlacesWhereNoActionMayStand) {
  struct Refused {
    EscapeContext context;
    const char* error;
  };
  EscapeContext attr_name = transition_text(EscapeContext{}, "<p ti").after;
  EscapeContext tag_name = transition_text(EscapeContext{}, "<scr").after;
  EscapeContext js_unknown = transition_text(EscapeContext{}, "<script>x").after;
  js_unknown.js_ctx = JsCtx::Unknown;
  EscapeContext url_unknown = transition_text(EscapeContext{}, "<a href=\"").after;
  url_unknown.url_part = UrlPart::Unknown;
  const Refused cases[] = {
      {attr_name, "an action inside an attribute name"},
      {tag_name, "an action inside a tag name"},
      {js_unknown, "regexp or a division"},
      {url_unknown, "part of the URL"},
  };
  for (const auto& c : cases) {
    PlanResult planned = plan_for(c.context);
    EXPECT_NE(planned.error.find(c.error), std::string::npos) << planned.error;
  }
}

}  // namespace
}  // namespace larch::templates
