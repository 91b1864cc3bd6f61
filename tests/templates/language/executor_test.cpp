#include "framework/templates/language/executor.h"

#include <gtest/gtest.h>

#include "tests/templates/language/template_fixture.h"

namespace larch::templates {
namespace {

using testing::render;

struct Case {
  const char* name;
  const char* text;
  const char* expected;
};

class Renders : public ::testing::TestWithParam<Case> {};

TEST_P(Renders, AsExpected) {
  auto result = render(GetParam().text);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.out, GetParam().expected);
}

const Case text_and_fields[] = {
    {"plain_text", "plain", "plain"},
    {"field_of_dot", "{{.Name}}", "Ann"},
    {"missing_key_prints_nothing", "[{{.Missing}}]", "[]"},
    {"field_of_absent_value", "[{{.Missing.Deeper.Still}}]", "[]"},
    {"nested_fields", "{{.Nested.Inner.X}}", "deep"},
    {"record_field", "{{.Record.Name}}", "Bo"},
    {"trusted_markup_unescaped_here", "{{.Html}}", "<b>"},
    {"trim_both_sides", "a \n {{- .Name -}} \t b", "aAnnb"},
    {"trim_next_to_comment", "a  {{- /* c */ -}}  b", "ab"},
    {"comment_over_lines", "a{{/* one\ntwo */}}b", "ab"},
    {"comment_keeps_untrimmed_space", "a {{/* c */}} b", "a  b"},
    {"minus_number_is_no_trim", "a {{-3}}", "a -3"},
    {"comments_split_text", "x{{/**/}}y{{/**/}}z", "xyz"},
};
INSTANTIATE_TEST_SUITE_P(Text, Renders, ::testing::ValuesIn(text_and_fields),
                         [](const auto& info) { return std::string(info.param.name); });

const Case constants[] = {
    {"decimal", "{{42}}", "42"},
    {"underscores", "{{1_000_000}}", "1000000"},
    {"hex", "{{0x1F}} {{0X_ff}}", "31 255"},
    {"octal_prefix", "{{0o17}}", "15"},
    {"octal_leading_zero", "{{017}}", "15"},
    {"binary", "{{0b101}}", "5"},
    {"negative", "{{-0x10}}", "-16"},
    {"integer_is_int", "{{kind 7}}", "int"},
    {"too_big_for_int_is_float", "{{kind 18446744073709551615}}", "float"},
    {"big_constant_as_uint", "{{takes_uint 18446744073709551615}}", "18446744073709551615"},
    {"integer_takes_float_kind", "{{kind (takes_float 3)}}", "float"},
    {"integer_takes_complex_kind", "{{kind (takes_complex 3)}}", "complex"},
    {"char_is_integer", "{{'a'}} {{'\\n'}} {{'\\x41'}} {{'\\u00e9'}} {{'é'}}", "97 10 65 233 233"},
    {"char_takes_uint", "{{kind (takes_uint 'a')}}", "uint"},
    {"point_is_float", "{{kind 1.0}} {{kind 1e3}} {{kind .5}}", "float float float"},
    {"hex_float", "{{0x1p-2}}", "0.25"},
    {"imaginary", "{{kind 2i}}", "complex"},
    {"quoted_escapes", "{{\"a\\tb\\u00e9\\x41\\101\\\"\"}}", "a\tb\xC3\xA9" "AA\""},
    {"raw_string_holds_delimiters", "{{`{{.Name}} \\n`}}", "{{.Name}} \\n"},
    {"raw_string_over_lines", "{{`a\nb`}}", "a\nb"},
    {"booleans", "{{true}} {{false}}", "true false"},
    {"nil_as_argument", "{{kind nil}}", "nil"},
};
INSTANTIATE_TEST_SUITE_P(Constants, Renders, ::testing::ValuesIn(constants),
                         [](const auto& info) { return std::string(info.param.name); });

const Case pipelines_and_variables[] = {
    {"result_is_last_argument", "{{.Name | printf \"%s!\"}}", "Ann!"},
    {"three_stages", "{{\"x\" | print \"y\" | print \"z\"}}", "zyx"},
    {"parenthesised", "{{print (print 1) (print 2)}}", "12"},
    {"field_of_pipeline", "{{(index .Nested \"Inner\").X}}", "deep"},
    {"declare", "{{$x := 1}}{{$x}}", "1"},
    {"assign", "{{$x := 1}}{{$x = 2}}{{$x}}", "2"},
    {"shadowing_ends_with_scope", "{{$x := 1}}{{if true}}{{$x := 2}}{{$x}}{{end}}{{$x}}", "21"},
    {"assignment_reaches_outer", "{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", "2"},
    {"dollar_is_start_data", "{{with .Nested}}{{$.Name}}{{end}}", "Ann"},
    {"variable_field_chain", "{{$n := .Nested}}{{$n.Inner.X}}", "deep"},
    {"declaration_prints_nothing", "[{{$x := .Name}}]", "[]"},
    {"function_field_with_arguments", "{{.Add 2 3}}", "5"},
    {"function_field_gets_pipeline", "{{3 | .Add 2}}", "5"},
    {"call", "{{call .Add 4 5}}", "9"},
};
INSTANTIATE_TEST_SUITE_P(Pipelines, Renders, ::testing::ValuesIn(pipelines_and_variables),
                         [](const auto& info) { return std::string(info.param.name); });

const Case control[] = {
    {"if_true", "{{if .True}}y{{else}}n{{end}}", "y"},
    {"if_zero", "{{if .Zero}}y{{else}}n{{end}}", "n"},
    {"if_empty_text", "{{if .Empty}}y{{else}}n{{end}}", "n"},
    {"if_empty_list", "{{if .EmptyList}}y{{else}}n{{end}}", "n"},
    {"if_missing", "{{if .Missing}}y{{else}}n{{end}}", "n"},
    {"else_if_chain", "{{if .Zero}}a{{else if .Empty}}b{{else if .True}}c{{else}}d{{end}}", "c"},
    {"else_if_falls_to_else", "{{if .Zero}}a{{else if .Empty}}b{{else}}d{{end}}", "d"},
    {"if_declares", "{{if $x := .Name}}{{$x}}{{end}}", "Ann"},
    {"range_list", "{{range .List}}{{.}},{{end}}", "1,2,3,"},
    {"range_index_and_element", "{{range $i, $e := .List}}{{$i}}={{$e}} {{end}}", "0=1 1=2 2=3 "},
    {"range_one_variable_is_element", "{{range $e := .List}}{{$e}}{{end}}", "123"},
    {"range_map_sorted_by_key", "{{range $k, $v := .Map}}{{$k}}{{$v}}{{end}}", "a1b2"},
    {"range_map_dot_is_value", "{{range .Map}}{{.}}{{end}}", "12"},
    {"range_empty_else", "{{range .EmptyList}}x{{else}}none{{end}}", "none"},
    {"range_missing_else", "{{range .Missing}}x{{else}}none{{end}}", "none"},
    {"range_assigns_existing", "{{$i := 0}}{{$e := 0}}{{range $i, $e = .List}}{{end}}{{$i}}{{$e}}",
     "23"},
    {"break_inside_if", "{{range .List}}{{if same . 2}}{{break}}{{end}}{{.}}{{end}}", "1"},
    {"continue_inside_if", "{{range .List}}{{if same . 2}}{{continue}}{{end}}{{.}}{{end}}", "13"},
    {"break_leaves_inner_range_only",
     "{{range .List}}{{range $.List}}{{if same . 2}}{{break}}{{end}}{{.}}{{end}}|{{end}}",
     "1|1|1|"},
    {"break_inside_with", "{{range .List}}{{with .}}{{break}}{{end}}x{{end}}done", "done"},
    {"with_sets_dot", "{{with .Name}}{{.}}{{end}}", "Ann"},
    {"with_else", "{{with .Missing}}x{{else}}y{{end}}", "y"},
    {"else_with", "{{with .Missing}}x{{else with .Name}}{{.}}{{end}}", "Ann"},
    {"with_declares", "{{with $n := .Nested}}{{$n.Inner.X}}{{end}}", "deep"},
};
INSTANTIATE_TEST_SUITE_P(Control, Renders, ::testing::ValuesIn(control),
                         [](const auto& info) { return std::string(info.param.name); });

const Case named_templates[] = {
    {"template_with_data", "{{define \"t2\"}}[{{.}}]{{end}}{{template \"t2\" .Name}}", "[Ann]"},
    {"template_without_data", "{{define \"t2\"}}[{{.}}]{{end}}{{template \"t2\"}}", "[]"},
    {"dollar_in_callee_is_its_data", "{{define \"t2\"}}{{$}}{{end}}{{template \"t2\" 5}}", "5"},
    {"callee_variables_are_its_own",
     "{{define \"t2\"}}{{$x := 2}}{{$x}}{{end}}{{$x := 1}}{{template \"t2\"}}{{$x}}", "21"},
    {"block_defines_and_runs", "{{block \"b\" .Name}}<{{.}}>{{end}}", "<Ann>"},
    {"recursion_ends", "{{define \"r\"}}{{if .}}{{index . 0}}{{template \"r\" slice . 1}}{{end}}{{end}}"
                       "{{template \"r\" .List}}",
     "123"},
};
INSTANTIATE_TEST_SUITE_P(Named, Renders, ::testing::ValuesIn(named_templates),
                         [](const auto& info) { return std::string(info.param.name); });

class FailsWith : public ::testing::TestWithParam<Case> {};

TEST_P(FailsWith, Message) {
  auto result = render(GetParam().text);
  EXPECT_EQ(result.error, GetParam().expected);
}

const Case execution_failures[] = {
    {"function_failure_names_place", "x\n  {{index .List 5}}",
     "execution error in t at line 2, column 5 (index .List 5): index out of range: 5"},
    {"field_of_text", "{{.Name.X}}",
     "execution error in t at line 1, column 3 (.Name.X): "
     "can't evaluate field X in a value of kind text"},
    {"missing_record_field", "{{.Record.Nope}}",
     "execution error in t at line 1, column 3 (.Record.Nope): "
     "can't evaluate field Nope in record Person"},
    {"own_text_of_failing_function", "{{fail 1}}",
     "execution error in t at line 1, column 3 (fail 1): boom"},
    {"wrong_argument_kind", "{{printf 1}}",
     "execution error in t at line 1, column 10 (1): "
     "wrong kind of argument 1 for printf: expected text, got int"},
    {"piped_argument_kind", "{{1 | printf}}",
     "execution error in t at line 1, column 7 (printf): "
     "wrong kind of argument 1 for printf: expected text, got int"},
    {"negative_constant_for_uint", "{{takes_uint -1}}",
     "execution error in t at line 1, column 14 (-1): "
     "constant -1 is negative, expected an unsigned integer"},
    {"float_constant_for_int", "{{takes_int 1.5}}",
     "execution error in t at line 1, column 13 (1.5): constant 1.5 is not an integer"},
    {"int_overflow", "{{takes_int 9223372036854775808}}",
     "execution error in t at line 1, column 13 (9223372036854775808): "
     "constant 9223372036854775808 overflows int"},
    {"too_few_arguments", "{{takes_int}}",
     "execution error in t at line 1, column 3 (takes_int): "
     "wrong number of arguments for takes_int: want 1, got 0"},
    {"range_over_text", "{{range .Name}}{{end}}",
     "execution error in t at line 1, column 1 ({{range .Name}}): "
     "range can't iterate over a value of kind text"},
    {"undefined_template", "\n{{template \"nope\"}}",
     "execution error in t at line 2, column 1 ({{template \"nope\"}}): no such template \"nope\""},
    {"arguments_to_non_function", "{{.Name 1}}",
     "execution error in t at line 1, column 3 (.Name): "
     "can't give arguments to a value of kind text"},
    {"failure_inside_defined_template", "{{define \"d\"}}\n{{.X.Y}}{{end}}{{template \"d\" 1}}",
     "execution error in d at line 2, column 3 (.X.Y): can't evaluate field X in a value of kind int"},
    {"long_action_shortened",
     "{{fail \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"}}",
     "execution error in t at line 1, column 3 "
     "(fail \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...): boom"},
};
INSTANTIATE_TEST_SUITE_P(Execution, FailsWith, ::testing::ValuesIn(execution_failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Execution, FailureKeepsItsPlace) {
  auto result = render("x\n  {{index .List 5}}");
  EXPECT_EQ(result.line, 2u);
  EXPECT_EQ(result.column, 5u);
  result = render("{{define \"d\"}}\n{{.X.Y}}{{end}}{{template \"d\" 1}}");
  EXPECT_EQ(result.line, 2u);  // in the called template
  EXPECT_EQ(result.column, 3u);
}

TEST(Execution, StopsAtTheFirstFailureKeepingEarlierOutput) {
  auto result = render("a{{index .List 9}}b{{.Name}}");
  EXPECT_NE(result.error, "");
  EXPECT_EQ(result.out, "a");
}

TEST(Execution, EndlessRecursionIsStoppedByTheDepthLimit) {
  auto result = render("{{define \"r\"}}{{template \"r\" .}}{{end}}{{template \"r\" .}}");
  EXPECT_NE(result.error.find("nested deeper than 1000 (endless recursion?)"), std::string::npos)
      << result.error;
}

TEST(Execution, EndlessRecursionThroughControlStructuresIsStopped) {
  auto result = render(
      "{{define \"r\"}}{{if true}}{{with 1}}{{range $.List}}{{template \"r\" $}}{{end}}{{end}}{{end}}"
      "{{end}}{{template \"r\" .}}");
  EXPECT_NE(result.error.find("nested deeper than"), std::string::npos) << result.error;
}

TEST(Execution, StepLimitStopsExponentialWork) {
  // 2^40 calls, none deeper than 40.
  core::Map data{{"L", core::List(40, core::Value(1))}};
  auto result = render(
      "{{define \"r\"}}{{if .}}{{template \"r\" slice . 1}}{{template \"r\" slice . 1}}{{end}}"
      "{{end}}{{template \"r\" .L}}",
      core::Value(std::move(data)), ExecLimits{.max_depth = 1000, .max_steps = 10'000});
  EXPECT_NE(result.error.find("exceeds 10000 steps"), std::string::npos) << result.error;
}

TEST(Execution, StepLimitCountsRangeElements) {
  core::List many(1000, core::Value(1));
  core::Map data{{"L", core::List(many)}};
  auto result = render("{{range .L}}{{range $.L}}{{end}}{{end}}", core::Value(std::move(data)),
                       ExecLimits{.max_depth = 100, .max_steps = 5000});
  EXPECT_NE(result.error.find("exceeds 5000 steps"), std::string::npos) << result.error;
}

TEST(Execution, RangeElseSeesItsVariablesAbsent) {
  auto result = render("{{range $i, $e := .List}}{{end}}{{range $i, $e := .EmptyList}}{{else}}"
                       "[{{$i}}{{$e}}]{{end}}");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.out, "[]");
}

}  // namespace
}  // namespace larch::templates
