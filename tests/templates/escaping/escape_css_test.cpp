#include "framework/templates/escaping/escape_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::templates {
namespace {

TEST(CssValue, PassesOnlyNumbersIdentifiersColoursAndListsOfThem) {
  struct Case {
    const char* text;
    bool passes;
  };
  const Case cases[] = {
      {"0", true},          {"-1.25em", true},     {"+.5", true},         {"50%", true},
      {"bold", true},       {"--main-color", true}, {"_x", true},          {"#abc", true},
      {"#abcd", true},      {"#a1b2c3", true},     {"#a1b2c3d4", true},   {"1px, 2px\t3px", true},
      {"", true},           {"#ab", false},        {"#abcde", false},     {"#ggg", false},
      {"1.px", false},      {"1%px", false},       {"---x", false},       {"-", false},
      {"a;b", false},       {"a:b", false},        {"f(x)", false},       {"url(x)", false},
      {"expression(1)", false}, {"a\\62", false},  {"\"a\"", false},      {"a/b", false},
      {"é", false},         {"<x>", false},        {"a{b}", false},       {"!important", false},
  };
  for (const auto& c : cases) {
    std::string out;
    filter_css_value(out, c.text);
    EXPECT_EQ(out, c.passes ? std::string(c.text) : std::string(refused_value)) << c.text;
  }
}

TEST(CssString, EscapesAsHexWithABlankWhereTheNextCharacterWouldJoinIt) {
  struct Case {
    std::string text;
    const char* out;
  };
  const Case cases[] = {
      {"a\"b", R"~(a\22 b)~"},
      {"'x", R"~(\27x)~"},
      {"\\", R"~(\5c)~"},
      {"</style>", R"~(\3c\2fstyle\3e)~"},
      {"a\nb", R"~(a\a b)~"},
      {"(1)", R"~(\28 1\29)~"},
      {"& ", R"~(\26  )~"},
      {std::string("\0", 1), R"~(\0)~"},
      {"é☃", "é☃"},
  };
  for (const auto& c : cases) {
    std::string out;
    escape_css_string(out, c.text);
    EXPECT_EQ(out, c.out) << c.text;
  }
}

}  // namespace
}  // namespace larch::templates
