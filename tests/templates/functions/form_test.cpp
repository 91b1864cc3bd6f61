#include "framework/templates/functions/form.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace larch::templates {
namespace {

using core::Field;
using core::Kind;
using core::Record;
using core::Value;

std::string form_of(Field field) { return render_form(Value(Record{"Form", {std::move(field)}})); }

TEST(RenderForm, TextFieldWithoutTags) {
  EXPECT_EQ(form_of({"Name", "Ann", ""}), R"(Name: <input name="Name" type="text" value="Ann">)");
}

struct FieldCase {
  const char* name;
  Field field;
  const char* expected;
};

TEST(RenderForm, TagsShapeTheField) {
  const FieldCase cases[] = {
      {"form_name", {"Name", "Ann", R"(form:"user")"},
       R"(Name: <input name="user" type="text" value="Ann">)"},
      {"form_name_and_type", {"Pass", "x", R"(form:"pw,password")"},
       R"(Pass: <input name="pw" type="password" value="x">)"},
      {"form_label", {"Age", 3, R"(form:"age,number,Your age ")"},
       R"(Your age <input name="age" type="number" value="3">)"},
      {"empty_parts_keep_defaults", {"Age", 3, R"(form:",,Age?")"},
       R"(Age?<input name="Age" type="text" value="3">)"},
      {"four_parts_ignored", {"Age", 3, R"(form:"a,b,c,d")"},
       R"(Age: <input name="Age" type="text" value="3">)"},
      {"dash_name_with_type", {"Age", 3, R"(form:"-,hidden")"},
       R"(Age: <input name="-" type="hidden" value="3">)"},
      {"id_class_required", {"Mail", "a@b", R"(form:",email" id:"m" class:"wide" required:"true")"},
       R"(Mail: <input id="m" class="wide" name="Mail" type="email" value="a@b" required>)"},
      {"empty_id_left_out", {"Mail", "a", R"(id:"" class:"c")"},
       R"(Mail: <input class="c" name="Mail" type="text" value="a">)"},
      {"other_type_is_an_element", {"Bio", "<hi>", R"(form:",textarea" id:"b" required:"1")"},
       R"(Bio: <textarea id="b" name="Bio" required>&lt;hi&gt;</textarea>)"},
      {"value_escaped", {"Q", "\"a\" & 'b'", ""},
       R"(Q: <input name="Q" type="text" value="&#34;a&#34; &amp; &#39;b&#39;">)"},
      {"bool", {"On", true, ""}, R"(On: <input name="On" type="text" value="true">)"},
      {"float", {"F", 1.5, ""}, R"(F: <input name="F" type="text" value="1.5">)"},
      {"uint", {"U", Value(7u), ""}, R"(U: <input name="U" type="text" value="7">)"},
      {"trusted_text", {"H", Value(Kind::Html, "<b>"), ""},
       R"(H: <input name="H" type="text" value="&lt;b&gt;">)"},
      {"empty_any_field", {"Any", Value(), ""},
       R"(Any: <input name="Any" type="text" value="&lt;nil&gt;">)"},
  };
  for (const auto& c : cases) EXPECT_EQ(form_of(c.field), c.expected) << c.name;
}

TEST(RenderForm, RequiredReadsAsTruthValue) {
  const struct {
    const char* tag;
    bool required;
  } cases[] = {
      {R"(required:"true")", true},  {R"(required:"T")", true},    {R"(required:"True")", true},
      {R"(required:"TRUE")", true},  {R"(required:"t")", true},    {R"(required:"1")", true},
      {R"(required:"-")", false},    {R"(required:"")", false},    {R"(required:"yes")", false},
      {R"(required:"false")", false}, {R"(required:"tRue")", false},
  };
  for (const auto& c : cases) {
    const std::string html = form_of({"X", "v", c.tag});
    EXPECT_EQ(html.ends_with(" required>"), c.required) << c.tag << ": " << html;
  }
}

TEST(RenderForm, RendersSettableSimpleFieldsInOrderJoined) {
  const Record record{"User",
                      {{"Name", "Ann", ""},
                       {"secret", "s", ""},                       // not settable from outside
                       {"Tags", core::List{"a"}, ""},             // lists are left out
                       {"Meta", core::Map{{"k", "v"}}, ""},
                       {"Nested", Record{"In", {{"A", 1, ""}}}, ""},
                       {"Z", std::complex<double>(1, 2), ""},
                       {"When", core::Time{}, ""},
                       {"Hidden", "h", R"(form:"-")"},
                       {"Age", 30, R"(form:"age,number")"}}};
  EXPECT_EQ(render_form(Value(record)),
            R"(Name: <input name="Name" type="text" value="Ann"></br>)"
            R"(Age: <input name="age" type="number" value="30">)");
}

TEST(RenderForm, AnythingButARecordGivesNothing) {
  EXPECT_EQ(render_form(Value("Ann")), "");
  EXPECT_EQ(render_form(Value(core::Map{{"Name", "Ann"}})), "");
  EXPECT_EQ(render_form(Value()), "");
  EXPECT_EQ(render_form(Value(Record{"Empty", {}})), "");
}

TEST(TagValue, ReadsQuotedValuesByKey) {
  const char* tag = R"(form:"a,b" id:"x\"y"  class:"c d")";
  EXPECT_EQ(tag_value(tag, "form"), "a,b");
  EXPECT_EQ(tag_value(tag, "id"), "x\"y");
  EXPECT_EQ(tag_value(tag, "class"), "c d");
  EXPECT_EQ(tag_value(tag, "required"), std::nullopt);
  EXPECT_EQ(tag_value(R"(form "a")", "form"), std::nullopt);  // malformed
  EXPECT_EQ(tag_value(R"(id:"unclosed)", "id"), std::nullopt);
  EXPECT_EQ(tag_value("", "id"), std::nullopt);
}

}  // namespace
}  // namespace larch::templates
