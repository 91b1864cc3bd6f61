#include "framework/templates/functions/template_functions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/templates/escaping/escape_pass.h"
#include "framework/templates/language/namespace.h"

namespace larch::templates {
namespace {

using core::Value;
using namespace std::chrono;

bool any_method(std::string_view method) { return method == "GET" || method == "POST"; }

class TemplateFunctions : public ::testing::Test {
 protected:
  settings::Configuration configuration{settings::Sections{
      {"default", {{"appname", "larch-site"}}},
  }};
  std::vector<RouteView> routes{
      {"/", "larch-site/controllers/MainController", any_method},
      {"/fortnite", "larch-site/controllers/FortniteController", any_method},
  };
  std::shared_ptr<const FunctionTable> functions = make_template_functions(
      settings::build_defaults(),
      [this](const RouteVisitor& visit) {
        for (const auto& route : routes) {
          if (visit(route)) return;
        }
      },
      configuration);

  Value data() const {
    // 14:07:09 on 5 March 2024, one hour ahead of UTC.
    const core::Time when{sys_days(2024y / March / 5) + 13h + 7min + 9s, 3600};
    return Value(core::Map{
        {"Website", "https://example.org"},
        {"When", when},
        {"Big", Value(std::numeric_limits<std::uint64_t>::max())},
        {"Person", core::Record{"Person", {{"Name", "Ann", ""}}}},
    });
  }

  struct Result {
    std::string out;
    std::string error;  // the message after the failure's place, empty on success
  };

  // Executed with the contextual escaper, as pages are served.
  Result render(std::string_view text) {
    Namespace templates(functions);
    templates.set_escape_pass(escape_templates);
    Result result;
    if (auto error = templates.parse("page.tpl", text)) {
      result.error = "parse: " + error->text;
      return result;
    }
    if (auto error = templates.execute(result.out, "page.tpl", data())) {
      const auto at = error->text.find("): ");
      result.error = at == std::string::npos ? error->text : error->text.substr(at + 3);
    }
    return result;
  }
};

TEST_F(TemplateFunctions, TheTableHoldsEveryFunction) {
  for (const char* name :
       {"dateformat", "date", "compare", "compare_not", "not_nil", "not_null", "substr",
        "html2str", "str2html", "htmlquote", "htmlunquote", "renderform", "assets_js",
        "assets_css", "config", "map_get", "eq", "ne", "lt", "le", "gt", "ge", "urlfor"}) {
    EXPECT_NE(functions->find(name), nullptr) << name;
  }
}

struct Case {
  const char* name;
  const char* text;
  const char* out;
  const char* error = "";
};

class Pages : public TemplateFunctions, public ::testing::WithParamInterface<Case> {};

TEST_P(Pages, Render) {
  const Result result = render(GetParam().text);
  EXPECT_EQ(result.error, GetParam().error);
  if (*GetParam().error == '\0') {
    EXPECT_EQ(result.out, GetParam().out);
  }
}

const Case page_cases[] = {
    {"date", "<p>{{date .When \"Y-m-d\"}}</p>", "<p>2024-03-05</p>"},
    {"dateformat", "{{dateformat .When \"15:04 -07:00\"}}", "14:07 +01:00"},
    {"date_needs_a_time", "{{date .Website \"Y\"}}", "",
     "wrong kind of argument 1 for date: expected time, got text"},
    {"compare_number_and_text", "{{compare 1 \"1\"}} {{compare \" a \" \"a\"}} {{compare_not 1 2}}",
     "true true true"},
    {"not_nil", "{{not_nil \"\"}} {{not_nil .Missing}} {{not_null \" <nil> \"}}",
     "true false false"},
    {"substr", "{{substr \"hello\" 7 2}} {{substr \"hello\" 1 3}}", "ll ell"},
    {"substr_negative_length", "{{substr \"hello\" 2 -1}}", "",
     "substr: end 1 is before start 2"},
    {"str2html_prints_unchanged", "<div>{{str2html \"<b>x</b>\"}}</div>", "<div><b>x</b></div>"},
    {"htmlquote_is_escaped_once_more", "<p>{{htmlquote \"a<b c\"}}</p>",
     "<p>a&amp;lt;b&amp;nbsp;c</p>"},
    {"htmlunquote_is_escaped_again", "<p>{{htmlunquote \"&lt;b&gt;\"}}</p>", "<p>&lt;b&gt;</p>"},
    {"html2str", "<pre>{{html2str \"<P>Hi  there</P>\"}}</pre>", "<pre>Hi\nthere</pre>"},
    {"assets_js", "{{assets_js \"/s/a.js?x=1&y=\\\"2\\\"\"}}",
     "<script src=\"/s/a.js?x=1&amp;y=&#34;2&#34;\"></script>"},
    {"assets_css", "{{assets_css \"/s/a.css\"}}",
     "<link href=\"/s/a.css\" rel=\"stylesheet\" />"},
    {"renderform", "<form>{{renderform .Person}}</form>",
     "<form>Name: <input name=\"Name\" type=\"text\" value=\"Ann\"></form>"},
    {"renderform_of_text", "[{{renderform .Website}}]", "[]"},
    {"config", "{{config \"String\" \"appname\" \"x\"}} {{config \"String\" \"nope\" \"x\"}}",
     "larch-site x"},
    {"config_default_must_be_text", "{{config \"String\" \"nope\" 5}}", "",
     "defaultVal type must be a String if the returnType is a String"},
    {"map_get", "{{map_get . \"Website\"}}[{{map_get . \"Nope\"}}]", "https://example.org[]"},
    {"eq_several", "{{if eq 1 2 3 1}}yes{{end}}", "yes"},
    {"eq_number_and_text", "{{eq 1 \"1\"}}", "", "incompatible types for comparison"},
    {"eq_alone", "{{eq true}}", "", "missing argument for comparison"},
    {"lt_bools", "{{lt true false}}", "", "invalid type for comparison"},
    {"order", "{{lt 1 2}} {{le 2 2}} {{gt 2 1}} {{ge 1 2}} {{ne 1 2}} {{ne \"a\" \"a\"}}",
     "true true true false true false"},
    {"negative_below_unsigned", "{{lt -1 .Big}} {{gt .Big 1}}", "true true"},
    {"ne_takes_two", "{{ne 1 2 3}}", "", "wrong number of arguments for ne: want 2, got 3"},
    {"gt_fails_as_le", "{{gt 1 \"1\"}}", "", "incompatible types for comparison"},
    {"urlfor", "<a href=\"{{urlfor \"FortniteController.Get\" \"id\" 5}}\">f</a>",
     "<a href=\"/fortnite?id=5\">f</a>"},
    {"urlfor_no_route", "[{{urlfor \"MainController.Index\"}}]", "[]"},
    {"builtins_stay", "{{and 1 2}} {{len \"abc\"}}", "2 3"},
};

INSTANTIATE_TEST_SUITE_P(All, Pages, ::testing::ValuesIn(page_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace larch::templates
