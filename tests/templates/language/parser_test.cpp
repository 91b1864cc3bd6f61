#include "framework/templates/language/parser.h"

#include <gtest/gtest.h>

#include "tests/templates/language/template_fixture.h"

namespace larch::templates {
namespace {

struct Case {
  const char* name;
  const char* text;
  const char* expected;
};

class ParseFails : public ::testing::TestWithParam<Case> {};

TEST_P(ParseFails, WithLineAndMessage) {
  auto functions = testing::test_functions();
  auto parsed = parse_template("t", GetParam().text, {}, functions.get());
  ASSERT_TRUE(std::holds_alternative<TemplateError>(parsed));
  EXPECT_EQ(std::get<TemplateError>(parsed).text, GetParam().expected);
}

const Case failures[] = {
    {"unclosed_action", "a\n{{.Name\n", "parse error in t at line 2: unclosed action"},
    {"if_without_end", "x\n{{if .X}}\n\n", "parse error in t at line 2: {{if}} has no {{end}}"},
    {"range_without_end", "{{range .X}}{{else}}", "parse error in t at line 1: {{range}} has no {{end}}"},
    {"define_without_end", "{{define \"d\"}}", "parse error in t at line 1: {{define}} has no {{end}}"},
    {"stray_end", "\n{{end}}", "parse error in t at line 2: unexpected {{end}}"},
    {"stray_else", "{{else}}", "parse error in t at line 1: unexpected {{else}}"},
    {"second_else", "{{if 1}}{{else}}{{else}}{{end}}",
     "parse error in t at line 1: unexpected {{else}} after {{else}}"},
    {"unknown_function", "x\n\n{{nofunc 1}}", "parse error in t at line 3: function \"nofunc\" not defined"},
    {"equality_comes_from_the_framework", "{{eq 1 1}}",
     "parse error in t at line 1: function \"eq\" not defined"},
    {"undefined_variable", "{{$x}}", "parse error in t at line 1: undefined variable \"$x\""},
    {"variable_out_of_scope", "{{if true}}{{$y := 2}}{{end}}\n{{$y}}",
     "parse error in t at line 2: undefined variable \"$y\""},
    {"assign_undeclared", "{{$y = 2}}", "parse error in t at line 1: undefined variable \"$y\""},
    {"declared_after_its_pipeline", "{{$x := $x}}", "parse error in t at line 1: undefined variable \"$x\""},
    {"break_outside_range", "{{break}}", "parse error in t at line 1: {{break}} outside {{range}}"},
    {"continue_in_range_else", "{{range .L}}{{else}}{{continue}}{{end}}",
     "parse error in t at line 1: {{continue}} outside {{range}}"},
    {"break_in_define_inside_range", "{{range .L}}{{block \"b\" .}}{{break}}{{end}}{{end}}",
     "parse error in t at line 1: {{break}} outside {{range}}"},
    {"define_not_at_top", "{{if true}}{{define \"x\"}}{{end}}{{end}}",
     "parse error in t at line 1: {{define}} is allowed only at the top level"},
    {"unclosed_comment", "a\n{{/* never", "parse error in t at line 2: unclosed comment"},
    {"comment_must_end_at_delimiter", "{{/* c */ x}}",
     "parse error in t at line 1: comment ends before closing delimiter"},
    {"unterminated_string", "{{\"abc}}", "parse error in t at line 1: unterminated quoted string"},
    {"unterminated_raw_string", "{{`abc}}", "parse error in t at line 1: unterminated raw quoted string"},
    {"bad_escape", "{{\"\\q\"}}", "parse error in t at line 1: malformed string \"\"\\q\"\""},
    {"octal_with_nine", "{{09}}", "parse error in t at line 1: bad number syntax: 09"},
    {"double_underscore", "{{1__0}}", "parse error in t at line 1: bad number syntax: 1__0"},
    {"trailing_underscore", "{{10_}}", "parse error in t at line 1: bad number syntax: 10_"},
    {"letters_after_number", "{{12ab}}", "parse error in t at line 1: bad number syntax: 12ab"},
    {"two_characters", "{{'ab'}}", "parse error in t at line 1: malformed character constant 'ab'"},
    {"nil_command", "{{nil}}", "parse error in t at line 1: nil is not a command"},
    {"constant_in_later_stage", "{{1 | 2}}",
     "parse error in t at line 1: non executable command in pipeline stage 2"},
    {"empty_action", "{{}}", "parse error in t at line 1: missing value for command"},
    {"empty_if", "{{if}}{{end}}", "parse error in t at line 1: missing value for if"},
    {"pipe_to_nothing", "{{1 |}}", "parse error in t at line 1: missing command after \"|\""},
    {"unclosed_paren", "{{(1}}", "parse error in t at line 1: unclosed left paren"},
    {"stray_right_paren", "{{1)}}", "parse error in t at line 1: unexpected right paren"},
    {"operands_need_blanks", "{{print \"a\"\"b\"}}",
     "parse error in t at line 1: unexpected \"\"b\"\" in operand"},
    {"field_after_constant", "{{\"a\".X}}", "parse error in t at line 1: unexpected \".X\" after \"\"a\"\""},
    {"template_name_not_quoted", "{{template .Name}}",
     "parse error in t at line 1: unexpected \".Name\" in {{template}}: the name must be a quoted string"},
    {"too_many_range_variables", "{{range $a, $b, $c := .}}{{end}}",
     "parse error in t at line 1: too many declarations in range"},
    {"two_variables_outside_range", "{{with $a, $b := .}}{{end}}",
     "parse error in t at line 1: too many declarations in with"},
    {"unknown_character", "{{.A # 1}}", "parse error in t at line 1: unrecognized character in action: #"},
    {"else_if_only_in_if", "{{with 1}}{{else if 1}}{{end}}",
     "parse error in t at line 1: unexpected \"if\" in {{else}}"},
};
INSTANTIATE_TEST_SUITE_P(Parse, ParseFails, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Parse, FailureKeepsItsPlace) {
  struct Case {
    const char* text;
    std::uint32_t line, column;
  };
  const Case cases[] = {
      {"a\n  {{.Name\n", 2, 3},        // where the unclosed action begins
      {"{{.A\n  # 1}}", 2, 3},          // the character the lexer refuses
      {"x\n\n {{nofunc 1}}", 3, 4},    // the token the parser refuses
      {"{{if 1}}\n {{else}}{{else}}", 2, 12},
  };
  for (const Case& c : cases) {
    auto parsed = parse_template("t", c.text, {}, nullptr);
    ASSERT_TRUE(std::holds_alternative<TemplateError>(parsed)) << c.text;
    const TemplateError& error = std::get<TemplateError>(parsed);
    EXPECT_EQ(error.line, c.line) << error.text;
    EXPECT_EQ(error.column, c.column) << error.text;
  }
}

TEST(Parse, DeepNestingIsRefusedNotOverflowed) {
  std::string text = "{{" + std::string(5000, '(') + "1" + std::string(5000, ')') + "}}";
  auto parsed = parse_template("t", text, {}, nullptr);
  ASSERT_TRUE(std::holds_alternative<TemplateError>(parsed));
  EXPECT_EQ(std::get<TemplateError>(parsed).text, "parse error in t at line 1: nesting too deep");

  std::string ifs;
  for (int i = 0; i < 5000; ++i) ifs += "{{if 1}}";
  parsed = parse_template("t", ifs, {}, nullptr);
  ASSERT_TRUE(std::holds_alternative<TemplateError>(parsed));
  EXPECT_EQ(std::get<TemplateError>(parsed).text, "parse error in t at line 1: nesting too deep");
}

TEST(Parse, OwnTemplateFirstThenDefinitionsInOrder) {
  auto parsed = parse_template(
      "page", "a{{define \"x\"}}X{{end}}{{block \"y\" .}}Y{{end}}", {}, nullptr);
  auto& trees = std::get<std::vector<std::unique_ptr<Tree>>>(parsed);
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_EQ(trees[0]->name, "page");
  EXPECT_EQ(trees[1]->name, "x");
  EXPECT_EQ(trees[2]->name, "y");
  // The block leaves a call in its place.
  ASSERT_EQ(trees[0]->root.nodes.size(), 2u);
  ASSERT_EQ(trees[0]->root.nodes[1]->kind, NodeKind::Template);
  EXPECT_EQ(static_cast<const TemplateNode&>(*trees[0]->root.nodes[1]).name, "y");
}

TEST(Parse, ElseIfBecomesANestedIfSharingOneEnd) {
  auto parsed = parse_template("t", "{{if 1}}a{{else if 2}}b{{else}}c{{end}}", {}, nullptr);
  auto& root = std::get<std::vector<std::unique_ptr<Tree>>>(parsed)[0]->root;
  ASSERT_EQ(root.nodes.size(), 1u);
  const auto& outer = static_cast<const IfNode&>(*root.nodes[0]);
  ASSERT_TRUE(outer.else_list);
  ASSERT_EQ(outer.else_list->nodes.size(), 1u);
  const auto& inner = static_cast<const IfNode&>(*outer.else_list->nodes[0]);
  EXPECT_EQ(inner.kind, NodeKind::If);
  ASSERT_TRUE(inner.else_list);
}

TEST(Parse, ActionsKnowTheirSourcePosition) {
  auto parsed = parse_template("t", "ab\n  {{ .Name }}", {}, nullptr);
  auto& tree = *std::get<std::vector<std::unique_ptr<Tree>>>(parsed)[0];
  const auto& action = *tree.root.nodes[1];
  EXPECT_EQ(action.kind, NodeKind::Action);
  EXPECT_EQ(action.pos.line, 2u);
  EXPECT_EQ(action.pos.column, 3u);
  EXPECT_EQ(tree.source->substr(action.pos.offset, action.pos.length), "{{ .Name }}");
}

TEST(Parse, VariablesGetSlotsThatScopesReuse) {
  auto parsed = parse_template(
      "t", "{{$a := 1}}{{if 1}}{{$b := 2}}{{$c := 3}}{{end}}{{$d := 4}}", {}, nullptr);
  auto& tree = *std::get<std::vector<std::unique_ptr<Tree>>>(parsed)[0];
  EXPECT_EQ(tree.frame_size, 4u);  // $, $a, $b, $c; $d reuses $b's slot
  const auto& last = static_cast<const ActionNode&>(*tree.root.nodes[2]);
  EXPECT_EQ(last.pipe.decls.at(0).slot, 2u);
}

TEST(Parse, CustomDelimitersLeaveTheDefaultOnesAsText) {
  Delimiters square{"[[", "]]"};
  auto parsed = parse_template("t", "{{x}} [[- 1 -]] a [[/* c */]]", square, nullptr);
  auto& tree = *std::get<std::vector<std::unique_ptr<Tree>>>(parsed)[0];
  ASSERT_EQ(tree.root.nodes.size(), 3u);
  EXPECT_EQ(static_cast<const TextNode&>(*tree.root.nodes[0]).text, "{{x}}");
  EXPECT_EQ(static_cast<const TextNode&>(*tree.root.nodes[2]).text, "a ");
}

}  // namespace
}  // namespace larch::templates
