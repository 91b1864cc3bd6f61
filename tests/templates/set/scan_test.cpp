#include "framework/templates/set/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larch::templates {
namespace {

struct ScanCase {
  std::string text;
  std::vector<std::string_view> names;
};

TEST(ScanNamedActions, FindsReferencesOnTheRawText) {
  const ScanCase cases[] = {
      {R"({{template "header.tpl" .}}<p>{{template "nav"}})", {"header.tpl", "nav"}},
      {R"({{   template    "spaced"}})", {"spaced"}},
      {R"({{/* {{template "in-comment.tpl"}} */}})", {"in-comment.tpl"}},
      {R"({{- template "trimmed"}})", {}},
      {"{{\ttemplate \"tab-before\"}}", {}},
      {"{{template\t\"tab-after\"}}", {}},
      {R"({{template"no-blank"}})", {}},
      {R"({{template ""}})", {}},
      {R"({{template "unclosed)", {}},
      {R"({{templates "word"}})", {}},
      {R"({{{{template "after-brace"}})", {"after-brace"}},
      {"{{template \"two\nlines\"}}", {"two\nlines"}},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(scan_named_actions(c.text, "{{", "template"), c.names) << c.text;
  }
}

TEST(ScanNamedActions, UsesTheGivenDelimiterAndWord) {
  const std::string text = R"(<<template "a">> {{template "b"}} << define "c">>)";
  EXPECT_EQ(scan_named_actions(text, "<<", "template"), std::vector<std::string_view>{"a"});
  EXPECT_EQ(scan_named_actions(text, "<<", "define"), std::vector<std::string_view>{"c"});
}

}  // namespace
}  // namespace larch::templates
