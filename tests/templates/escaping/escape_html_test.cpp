#include "framework/templates/escaping/escape_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::templates {
namespace {

TEST(MarkupInAttribute, LosesTagsAndCommentsAndKeepsItsReferences) {
  struct Case {
    const char* markup;
    const char* out;
  };
  const Case cases[] = {
      {"<b>bold</b> &amp; <i>it</i>", "bold &amp; it"},
      {"<a title=\"x > y\">link</a>", "link"},
      {"a<!-- <b> -->b", "ab"},
      {"1 < 2 > 0", "1 &lt; 2 &gt; 0"},
      {"<br/>\"q\" 'a'", "&#34;q&#34; &#39;a&#39;"},
      {"x<b", "x"},
  };
  for (const auto& c : cases) {
    std::string out;
    escape_markup_for_attr(out, c.markup, false);
    EXPECT_EQ(out, c.out) << c.markup;
  }
}

TEST(AttrNameFilter, RefusesInvalidAndDangerousNames) {
  struct Case {
    const char* name;
    bool passes;
  };
  const Case cases[] = {
      {"title", true},   {"data-x_1", true},  {"xml:lang", true},  {"a.b", true},
      {"", false},       {"1a", false},       {"-a", false},       {"a b", false},
      {"a>", false},     {"onclick", false},  {"OnLoad", false},   {"style", false},
      {"srcset", false}, {"src", false},      {"srcdoc", false},   {"formaction", false},
      {"xmlns", false},  {"svg:href", false}, {"data-url", false},
  };
  for (const auto& c : cases) {
    std::string out;
    filter_attr_name(out, c.name);
    EXPECT_EQ(out, c.passes ? std::string(c.name) : std::string(refused_value)) << c.name;
  }
}

}  // namespace
}  // namespace larch::templates
