#include "framework/templates/escaping/escape_pass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/value.h"
#include "framework/templates/language/namespace.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;

struct Result {
  std::string out;
  std::string error;
  std::uint32_t line = 0, column = 0;  // of the failure
};

// Parses `text` as "page.tpl" and executes it with {"x": x, "list": [...]}.
Result render(std::string_view text, Value x = {}) {
  Namespace templates;
  templates.set_escape_pass(escape_templates);
  Result result;
  if (auto error = templates.parse("page.tpl", text)) {
    result.error = "parse: " + error->text;
    return result;
  }
  core::Map data{{"list", core::List{"<a>", "b"}}, {"yes", true}};
  if (!x.is_nil()) data.set("x", std::move(x));
  if (auto error = templates.execute(result.out, "page.tpl", Value(std::move(data)))) {
    result.error = error->text;
    result.line = error->line;
    result.column = error->column;
  }
  return result;
}

struct Case {
  const char* text;
  Value x;
  const char* out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class EscapedTemplate : public ::testing::TestWithParam<Case> {};

TEST_P(EscapedTemplate, PrintsExactly) {
  const Case& c = GetParam();
  Result r = render(c.text, c.x);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, EscapedTemplate,
    ::testing::Values(
        Case{"<p>{{.x}}</p>", Value("\"><script>alert(1)</script>"),
             "<p>&#34;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
        Case{"<p>{{.x}}</p>", Value(Kind::Html, "<b>ok</b>"), "<p><b>ok</b></p>"},
        Case{"<p title=\"{{.x}}\">{{.x}}</p>", Value(Kind::Html, "<b>a&amp;b</b>"),
             "<p title=\"a&amp;b\"><b>a&amp;b</b></p>"},
        Case{"<img alt={{.x}}>", Value("a onerror=alert(1)"), "<img alt=a&#32;onerror&#61;alert(1)>"},
        Case{"<img alt={{.x}} src=/a.png>", Value(""), "<img alt= src=/a.png>"},
        Case{"<a href=\"{{.x}}\">", Value(" JavaScript:alert(1)"), "<a href=\"#ZlarchZ\">"},
        Case{"<a href=\"&Tab;{{.x}}\">", Value("javascript:alert(1)"),
             "<a href=\"&Tab;#ZlarchZ\">"},
        Case{"<a href=\"/s?q={{.x}}&amp;p={{.x}}\">", Value("a b&c"),
             "<a href=\"/s?q=a%20b%26c&amp;p=a%20b%26c\">"},
        Case{"<a href=\"{{.x}}/{{.x}}\">", Value("a:b"), "<a href=\"#ZlarchZ/a:b\">"},
        Case{"<a href=\"{{.x}}{{.x}}\">", Value("ab:"), "<a href=\"#ZlarchZab%3A\">"},
        Case{"<script>var a = {{.x}};</script>", Value("</script><script>alert(1)"),
             "<script>var a =  \"\\u003c\\/script\\u003e\\u003cscript\\u003ealert(1)\" ;</script>"},
        Case{"<script>var a = [{{range .list}}{{.}},{{end}}];</script>", Value(),
             "<script>var a = [ \"\\u003ca\\u003e\" , \"b\" ,];</script>"},
        Case{"<button onclick=\"f({{.x}}, '{{.x}}')\">", Value("'"),
             "<button onclick=\"f( &#34;\\u0027&#34; , '\\&#39;')\">"},
        Case{"<p style=\"color: {{.x}}\">", Value("expression(alert(1))"),
             "<p style=\"color: ZlarchZ\">"},
        Case{"<style>p { background: url({{.x}}) }</style>", Value("javascript:alert(1)"),
             "<style>p { background: url(#ZlarchZ) }</style>"},
        Case{"<title>{{.x}}</title>", Value(Kind::Html, "<b>"), "<title>&lt;b&gt;</title>"},
        Case{"<p {{.x}}=\"1\">", Value("onclick"), "<p ZlarchZ=\"1\">"},
        // A missing key prints nothing, except as a JS value.
        Case{"<p title=\"{{.x}}\">{{.x}}<script>f({{.x}}, \"{{.x}}\")</script>", Value(),
             "<p title=\"\"><script>f( null , \"\")</script>"},
        // The language's own escaper is not applied twice.
        Case{"<p>{{.x | html}}</p>", Value("<"), "<p>&lt;</p>"},
        Case{"<a href=\"/s?q={{.x | urlquery}}\">", Value("a b"), "<a href=\"/s?q=a+b\">"},
        Case{"<script>var s = \"{{.x | js}}\"</script>", Value("\""),
             "<script>var s = \"\\\"\"</script>"},
        // Comments in template text are removed; actions in them print nothing.
        Case{"a<!-- {{.x}} -->b", Value("<"), "ab"},
        Case{"<script>f() // {{.x}}\n</script>", Value("\nalert(1)"), "<script>f() \n</script>"}));

INSTANTIATE_TEST_SUITE_P(
    Structure, EscapedTemplate,
    ::testing::Values(
        Case{"{{if .yes}}<a href=\"{{.x}}\">{{else}}<a title=\"{{.x}}\">{{end}}{{.x}}</a>",
             Value("javascript:x"), "<a href=\"#ZlarchZ\">javascript:x</a>"},
        Case{"<input {{if .yes}}checked{{end}} value=\"{{.x}}\">", Value("\""),
             "<input checked value=\"&#34;\">"},
        Case{"<a href=\"/x{{if .yes}}?q={{.x}}{{end}}\">", Value("a b"),
             "<a href=\"/x?q=a%20b\">"},
        Case{"{{range .list}}<li title=\"{{.}}\">{{.}}</li>{{else}}none{{end}}", Value(),
             "<li title=\"&lt;a&gt;\">&lt;a&gt;</li><li title=\"b\">b</li>"},
        Case{"{{range .list}}{{if .}}{{break}}{{end}}{{end}}<p>{{.x}}", Value("<"), "<p>&lt;"},
        Case{"{{with .x}}<b>{{.}}</b>{{else}}<i>none</i>{{end}}", Value("<"), "<b>&lt;</b>"},
        // A called template is escaped for the context of each call.
        Case{"{{define \"v\"}}{{.}}{{end}}<p>{{template \"v\" .x}}</p>"
             "<a href=\"{{template \"v\" .x}}\"><script>var a = {{template \"v\" .x}};</script>",
             Value("javascript:<x>"),
             "<p>javascript:&lt;x&gt;</p><a href=\"#ZlarchZ\"><script>var a =  "
             "\"javascript:\\u003cx\\u003e\" ;</script>"},
        Case{"{{define \"li\"}}{{if .}}<li>{{index . 0}}</li>{{template \"li\" slice . 1}}{{end}}"
             "{{end}}<ul>{{template \"li\" .list}}</ul>",
             Value(), "<ul><li>&lt;a&gt;</li><li>b</li></ul>"},
        Case{"{{block \"b\" .x}}<i>{{.}}</i>{{end}}", Value("<"), "<i>&lt;</i>"}));

TEST(Rejection, NamesTheTemplateAndThePlace) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"<p ti{{.x}}>", "execution error in page.tpl at line 1, column 6 ({{.x}}): "
                       "an action inside an attribute name"},
      {"<p>\n{{if .x}}<a href=\"{{end}}\">",
       "execution error in page.tpl at line 2, column 1 ({{if .x}}): the branches "
       "of {{if}} end in different contexts: URL (start) in a double-quoted attribute and element "
       "text"},
      {"{{range .list}}<p title=\"{{.}}{{end}}\">", "iterations of {{range}}"},
      {"{{with .x}}<script>{{end}}", "the branches of {{with}} end in different contexts"},
      {"<script>{{if .x}}a{{else}}return{{end}} /x/ </script>", "division or a regexp"},
      {"<script>{{if .x}}a{{else}}return{{end}} {{.x}}</script>", "division follows"},
      {"<a href=\"{{.x}}:x\">", "scheme is completed"},
      {"<{{.x}}>", "'<' at the end of text"},
      {"<p title=\"x", "the template ends in attribute value in a double-quoted attribute"},
      {"<script>var a = 1;", "the template ends in JS"},
      {"{{define \"open\"}}<a href=\"{{end}}{{template \"open\"}}x\">",
       "execution error in open at line 1"},
      // The recursive call was analysed assuming it ends where it began.
      {"{{define \"r\"}}{{if .}}{{template \"r\" 0}}{{end}}a{{end}}<script>{{template \"r\" 1}}"
       "</script>",
       "recursive call"},
  };
  for (const auto& c : cases) {
    Result r = render(c.text, Value("v"));
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << "\n  got: " << r.error;
    EXPECT_EQ(r.out, "") << c.text;
  }
}

TEST(Rejection, KeepsItsPlace) {
  Result r = render("<p ti{{.x}}>", Value("v"));
  EXPECT_EQ(r.line, 1u);
  EXPECT_EQ(r.column, 6u);
  r = render("<p>\n{{if .x}}<a href=\"{{end}}\">", Value("v"));
  EXPECT_EQ(r.line, 2u);
  EXPECT_EQ(r.column, 1u);
}

TEST(Rejection, FailsEveryExecutionAndLeavesOtherTemplatesUsable) {
  Namespace templates;
  templates.set_escape_pass(escape_templates);
  ASSERT_FALSE(templates.parse("page.tpl", "{{define \"bad\"}}<p ti{{.}}>{{end}}<p>{{.}}</p>"));
  for (int i = 0; i < 2; ++i) {
    std::string out;
    auto error = templates.execute(out, "bad", Value("v"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->text.find("execution error in bad at line 1"), std::string::npos);
  }
  std::string out;
  EXPECT_FALSE(templates.execute(out, "page.tpl", Value("<")));
  EXPECT_EQ(out, "<p>&lt;</p>");
}

TEST(Analysis, KeepsOneAnalysedCopyOfACalleePerContext) {
  Namespace templates;
  templates.set_escape_pass(escape_templates);
  ASSERT_FALSE(templates.parse("page.tpl",
                               "{{define \"v\"}}{{.}}{{end}}<a href=\"{{template \"v\" .}}\">"
                               "<a href=\"{{template \"v\" .}}\">{{template \"v\" .}}"));
  std::string out;
  ASSERT_FALSE(templates.execute(out, "page.tpl", Value("javascript:<")));
  EXPECT_EQ(out, "<a href=\"#ZlarchZ\"><a href=\"#ZlarchZ\">javascript:&lt;");
  std::vector<std::string> names;
  for (const auto& [name, tree] : templates.templates()) names.push_back(name);
  ASSERT_EQ(names.size(), 3u);  // page.tpl, v, and v's copy for the URL
  EXPECT_EQ(names[0], "page.tpl");
  EXPECT_EQ(names[1], "v");
  EXPECT_TRUE(names[2].starts_with("v$")) << names[2];
}

TEST(Analysis, RunsOnceWhenManyThreadsExecuteFirst) {
  Namespace templates;
  std::atomic<int> passes = 0;
  templates.set_escape_pass([&](Namespace& ns) {
    ++passes;
    return escape_templates(ns);
  });
  ASSERT_FALSE(templates.parse("page.tpl", "<a href=\"{{.}}\">{{.}}</a>"));
  std::vector<std::string> outs(8);
  std::vector<std::thread> threads;
  for (auto& out : outs) {
    threads.emplace_back([&templates, &out] {
      for (int i = 0; i < 50; ++i) {
        out.clear();
        if (templates.execute(out, "page.tpl", Value("javascript:<"))) out = "failed";
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(passes, 1);
  for (const auto& out : outs) EXPECT_EQ(out, "<a href=\"#ZlarchZ\">javascript:&lt;</a>");
}

}  // namespace
}  // namespace larch::templates
