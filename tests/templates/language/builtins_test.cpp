#include "framework/templates/language/builtins.h"

#include <gtest/gtest.h>

#include "tests/templates/language/template_fixture.h"

namespace larch::templates {
namespace {

using testing::render;

struct Case {
  const char* name;
  const char* text;
  const char* expected;  // output, or the failure's message after "): "
  bool fails = false;
};

class Builtin : public ::testing::TestWithParam<Case> {};

TEST_P(Builtin, Behaves) {
  auto result = render(GetParam().text);
  if (GetParam().fails) {
    auto at = result.error.find("): ");
    ASSERT_NE(at, std::string::npos) << result.error;
    EXPECT_EQ(result.error.substr(at + 3), GetParam().expected);
  } else {
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.out, GetParam().expected);
  }
}

const Case cases[] = {
    {"and_gives_first_false", "{{and 1 0 2}}", "0"},
    {"and_gives_last_when_all_true", "{{and 1 2}}", "2"},
    {"or_gives_first_true", "{{or 0 \"\" 3}}", "3"},
    {"or_gives_last_when_all_false", "[{{or 0 \"\"}}]", "[]"},
    {"and_stops_before_failing_argument", "{{and 0 (fail)}}", "0"},
    {"or_stops_before_failing_argument", "{{or 1 (fail)}}", "1"},
    {"and_evaluates_on_when_true", "{{and 1 (fail)}}", "boom", true},
    {"and_takes_piped_value_last", "{{0 | and 1}}", "0"},
    {"and_needs_an_argument", "{{and}}", "wrong number of arguments for and: want at least 1, got 0", true},
    {"not", "{{not 0}} {{not .Name}}", "true false"},
    {"not_takes_one", "{{not 1 2}}", "wrong number of arguments for not: want 1, got 2", true},
    {"len", "{{len .List}} {{len .Name}} {{len .Map}} {{len .Html}}", "3 3 2 3"},
    {"len_of_number", "{{len 1}}", "len of a value of kind int", true},
    {"len_of_nil", "{{len .Missing}}", "len of nil", true},
    {"index_list", "{{index .List 1}}", "2"},
    {"index_map", "{{index .Map \"b\"}}", "2"},
    {"index_nested", "{{index .Nested \"Inner\" \"X\"}}", "deep"},
    {"index_missing_key", "[{{index .Map \"zz\"}}]", "[]"},
    {"index_text_gives_byte", "{{index .Name 0}}", "65"},
    {"index_without_keys", "{{index .Name}}", "Ann"},
    {"index_out_of_range", "{{index .List 3}}", "index out of range: 3", true},
    {"index_negative", "{{index .List -1}}", "index out of range: -1", true},
    {"index_with_text", "{{index .List \"a\"}}", "cannot use a value of kind text as index", true},
    {"index_of_nil", "{{index nil 1}}", "index of nil", true},
    {"index_of_number", "{{index 5 1}}", "can't index a value of kind int", true},
    {"slice_text", "{{slice .Name 1}} {{slice .Name 1 2}} [{{slice .Name 3}}]", "nn n []"},
    {"slice_list", "{{range slice .List 1}}{{.}}{{end}}|{{range slice .List 0 1 2}}{{.}}{{end}}", "23|1"},
    {"slice_keeps_trusted_kind", "{{kind (slice .Html 0 1)}}", "trusted markup"},
    {"slice_reversed", "{{slice .Name 2 1}}", "invalid slice index: 2 > 1", true},
    {"slice_beyond", "{{slice .List 5}}", "slice index out of range: 5", true},
    {"slice_three_on_text", "{{slice .Name 1 2 3}}", "cannot 3-index slice a text", true},
    {"slice_too_many", "{{slice .List 1 2 3 3}}", "too many slice indexes: 4", true},
    {"print_blanks_between_non_texts", "{{print 1 2 \"a\" 3 \"b\"}}", "1 2a3b"},
    {"print_nil", "{{print nil}}", "<nil>"},
    {"println_blanks_everywhere", "{{println 1 \"a\" 2}}", "1 a 2\n"},
    {"printf", "{{printf \"%05d|%s|%q\" 42 \"x\" \"y\"}}", "00042|x|\"y\""},
    {"printf_needs_format", "{{printf}}", "wrong number of arguments for printf: want at least 1, got 0", true},
    {"html", "{{html \"<a href='x'>&\\\"\\x00\"}}", "&lt;a href=&#39;x&#39;&gt;&amp;&#34;\xEF\xBF\xBD"},
    {"html_of_several", "{{html 1 \"<\" 2}}", "1&lt;2"},
    {"js", "{{js \"a'b\\\"c<>&=\\n\\\\\\u2028\"}}", "a\\'b\\\"c\\u003C\\u003E\\u0026\\u003D\\n\\\\\\u2028"},
    {"urlquery", "{{urlquery \"a b&c=d/é\"}}", "a+b%26c%3Dd%2F%C3%A9"},
    {"call", "{{call .Add 1 2}}", "3"},
    {"call_non_function", "{{call .Name}}", "call of a value of kind text", true},
    {"call_nil", "{{call .Missing}}", "call of nil", true},
};
INSTANTIATE_TEST_SUITE_P(Builtins, Builtin, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace larch::templates
