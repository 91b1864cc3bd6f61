#include "framework/templates/escaping/transition.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::templates {
namespace {

EscapeContext after(std::string_view text, const EscapeContext& start = {}) {
  TextTransition t = transition_text(start, text);
  EXPECT_EQ(t.error, "") << text;
  return t.after;
}

TEST(Transition, FollowsTheHtmlStructureOfTheText) {
  struct Case {
    const char* text;
    const char* context;
  };
  const Case cases[] = {
      {"", "element text"},
      {"<p>a</p>", "element text"},
      {"a < b", "element text"},
      {"<p", "tag name"},
      {"<p ", "tag"},
      {"<p title", "attribute name"},
      {"<p title ", "after attribute name"},
      {"<p title=", "before attribute value"},
      {"<p title=\"", "attribute value in a double-quoted attribute"},
      {"<p title=\"a>b", "attribute value in a double-quoted attribute"},
      {"<p title=\"x\">", "element text"},
      {"<p title=x ", "tag"},
      {"<p title='x' ", "tag"},
      {"<a href='", "URL (start) in a single-quoted attribute"},
      {"<a HREF=/x?", "URL (query or fragment) in an unquoted attribute"},
      {"<a href=\"x", "URL (scheme or path) in a double-quoted attribute"},
      {"<a href=\"x/", "URL (path) in a double-quoted attribute"},
      {"<a href=\"x&#47;", "URL (path) in a double-quoted attribute"},
      {"<a href=\"x\" onclick=\"", "JS (expression expected) in a double-quoted attribute"},
      {"<a href=\"javascript:", "JS (expression expected) in a javascript: URL in a double-quoted attribute"},
      {"<a href=\"javascript:f('", "JS string (single quoted) in a javascript: URL in a double-quoted attribute"},
      {"<a href=\"javascript:f(%22", "JS string (double quoted) in a javascript: URL in a double-quoted attribute"},
      {"<a href=\"javascript:f(%2522", "JS (operator expected) in a javascript: URL in a double-quoted attribute"},
      {"<a href=\"javascript:f()//\n", "JS line comment in a javascript: URL in a double-quoted attribute"},
      {"<a href=\"javascript:f()//%0A", "JS (operator expected) in a javascript: URL in a double-quoted attribute"},
      {"<a href=\"javascript:f()\" ", "tag"},
      {"<p style=\"background: url(javascript:", "CSS url(...) (path) in a double-quoted attribute"},
      {"<img srcset=\"", "srcset in a double-quoted attribute"},
      {"<script>", "JS (expression expected) in <script>"},
      {"<script>a", "JS (operator expected) in <script>"},
      {"<script>return", "JS (expression expected) in <script>"},
      {"<script>f(a)", "JS (operator expected) in <script>"},
      {"<script>a = \"", "JS string (double quoted) in <script>"},
      {"<script>a = \"\\\"\"", "JS (operator expected) in <script>"},
      {"<script>a = 'x'", "JS (operator expected) in <script>"},
      {"<script>x = /[/]", "JS regexp in <script>"},
      {"<script>x = /[", "JS regexp character class in <script>"},
      {"<script>x = /a/", "JS (operator expected) in <script>"},
      {"<script>x = a / b", "JS (operator expected) in <script>"},
      {"<script>`a${", "JS (expression expected) in <script>"},
      {"<script>`a${ {} }", "JS template literal in <script>"},
      {"<script>`a${ \"}\" }`", "JS (operator expected) in <script>"},
      {"<script>// x", "JS line comment in <script>"},
      {"<script>// x\n", "JS (expression expected) in <script>"},
      {"<script>/* x", "JS block comment in <script>"},
      {"<script>a = \"</script>", "element text"},
      {"<script>a</SCRIPT ><p>", "element text"},
      {"<script type=\"text/template\">", "RCDATA in <script>"},
      {"<script type=\"module\">", "JS (expression expected) in <script>"},
      {"<script type=\"text/javascript; charset=utf-8\">", "JS (expression expected) in <script>"},
      {"<style>", "CSS in <style>"},
      {"<style>a { background: url(", "CSS url(...) (start) in <style>"},
      {"<style>a { background: URL( \"x?", "CSS url(\"...\") (query or fragment) in <style>"},
      {"<style>a { background: url(x) }", "CSS in <style>"},
      {"<style>a { content: '", "CSS string (single quoted) in <style>"},
      {"<style>a { content: '\\'' }", "CSS in <style>"},
      {"<style>/* x", "CSS comment in <style>"},
      {"<p style=\"", "CSS in a double-quoted attribute"},
      {"<p style=\"a: b\" ", "tag"},
      {"<title>", "RCDATA in <title>"},
      {"<title><b>", "RCDATA in <title>"},
      {"<TEXTAREA>", "RCDATA in <textarea>"},
      {"<textarea></textarea>", "element text"},
      {"<!-- <script> ", "HTML comment"},
      {"<!-- x --><script>", "JS (expression expected) in <script>"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(after(c.text)), c.context) << c.text;
}

TEST(Transition, RemovesCommentsOnlyWhereTheyAreComments) {
  struct Case {
    const char* text;
    const char* emitted;
  };
  const Case cases[] = {
      {"a<!-- x -->b", "ab"},
      {"a<!-- x", "a"},
      {"<script>a /* x */ b // y\nc</script>", "<script>a   b \nc</script>"},
      {"<style>p /* x */ {}</style>", "<style>p   {}</style>"},
      // Not comments: attribute text, RCDATA, and strings.
      {"<a onclick=\"a /* x */\">", "<a onclick=\"a /* x */\">"},
      {"<title><!-- x --></title>", "<title><!-- x --></title>"},
      {"<script>a = \"/* x */\"</script>", "<script>a = \"/* x */\"</script>"},
      {"<script>a = /\\/* x/</script>", "<script>a = /\\/* x/</script>"},
  };
  for (const auto& c : cases) {
    TextTransition t = transition_text(EscapeContext{}, c.text);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.changed ? t.emitted : std::string(c.text), c.emitted) << c.text;
  }
}

TEST(Transition, RefusesTextThatAnActionCouldTurnIntoSomethingElse) {
  struct Case {
    EscapeContext start;
    const char* text;
    const char* error;
  };
  EscapeContext after_value_in_url = after_action(after("<a href=\""));
  EscapeContext unknown_js = after("<script>x++");
  EscapeContext joined_schemes;
  EXPECT_TRUE(join_contexts(after("<a href=\"javascript"), after("<a href=\"http"), joined_schemes));
  const Case cases[] = {
      {after("<p ti"), "tle=x>", "attribute name is spelled across an action"},
      {after_action(after("<p ")), "x", "attribute name is spelled across an action"},
      {after("<scr"), "ipt>", "tag name is spelled across an action"},
      {EscapeContext{}, "a <", "'<' at the end of text"},
      {EscapeContext{}, "<title>x</tit", "end tag"},
      {EscapeContext{}, "<script>x = \"</scr", "end tag"},
      {EscapeContext{}, "<script>x = \"\\", "backslash at the end of text"},
      {EscapeContext{}, "<style>p { content: '\\", "backslash at the end of text"},
      {unknown_js, " / 2", "'/' could start a division or a regexp"},
      {EscapeContext{}, "<script>`${ `", "template literal nested"},
      {after_value_in_url, ":alert(1)", "scheme is completed"},
      {joined_schemes, ":x", "branches disagree about the scheme"},
  };
  for (const auto& c : cases) {
    TextTransition t = transition_text(c.start, c.text);
    EXPECT_NE(t.error.find(c.error), std::string::npos) << c.text << ": " << t.error;
  }
}

TEST(Transition, ContextAfterAnAction) {
  struct Case {
    const char* text;
    const char* context;
  };
  const Case cases[] = {
      {"<p>", "element text"},
      {"<p ", "attribute name"},
      {"<p title=", "attribute value in an unquoted attribute"},
      {"<a href=\"", "URL (scheme or path, after a value) in a double-quoted attribute"},
      {"<a href=\"/", "URL (path) in a double-quoted attribute"},
      {"<script>x = ", "JS (operator expected) in <script>"},
      {"<script>x = \"", "JS string (double quoted) in <script>"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(after_action(after(c.text))), c.context) << c.text;
}

TEST(Transition, ReferencesInAttributeValuesCountAsTheCharactersTheyStandFor) {
  struct Case {
    const char* text;
    const char* context;
  };
  const Case cases[] = {
      // named, with ";"
      {"<a href=\"x&quest;", "URL (query or fragment) in a double-quoted attribute"},
      {"<a href=\"x&num;", "URL (query or fragment) in a double-quoted attribute"},
      {"<a href=\"&Tab;&NewLine;", "URL (start) in a double-quoted attribute"},
      {"<a href=\"&tab;", "URL (scheme or path) in a double-quoted attribute"},  // no such name
      {"<p style=\"content: &quot;", "CSS string (double quoted) in a double-quoted attribute"},
      {"<script type=\"text&sol;plain\">", "RCDATA in <script>"},
      // numeric
      {"<a href=\"x&#x3F;", "URL (query or fragment) in a double-quoted attribute"},
      {"<a href=\"x&#63", "URL (query or fragment) in a double-quoted attribute"},
      // no digits: not a reference, so its "#" starts the fragment
      {"<a href=\"x&#;", "URL (query or fragment) in a double-quoted attribute"},
      // legacy, without ";": decoded unless "=" or a letter or digit follows
      {"<p onclick=\"x = &quot", "JS string (double quoted) in a double-quoted attribute"},
      {"<p onclick=\"x &lt /", "JS regexp in a double-quoted attribute"},
      {"<p onclick=\"x = &quotx", "JS (operator expected) in a double-quoted attribute"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(after(c.text)), c.context) << c.text;
}

}  // namespace
}  // namespace larch::templates
