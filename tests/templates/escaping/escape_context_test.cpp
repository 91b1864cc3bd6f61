#include "framework/templates/escaping/escape_context.h"

#include <gtest/gtest.h>

#include "framework/templates/escaping/transition.h"

namespace larch::templates {
namespace {

EscapeContext at(std::string_view text) { return transition_text(EscapeContext{}, text).after; }

TEST(Join, ReconcilesBranchesOnlyWhereNoActionIsMisled) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;  // nullptr: the branches cannot be joined
  };
  const Case cases[] = {
      {"<p>", "<b>x</b>", "element text"},
      {"<a href=\"/x?", "<a href=\"/x", "URL (part unknown) in a double-quoted attribute"},
      {"<script>a", "<script>return", "JS (regexp or division unknown) in <script>"},
      {"<input ", "<input checked", "attribute name"},
      {"<input href", "<input ", "attribute name"},
      {"<input href ", "<input ", "after attribute name"},
      {"<p", "<p ", "tag name"},
      {"<input href", "<input title", nullptr},
      {"<p>", "<p title=\"", nullptr},
      {"<p>", "<script>", nullptr},
      {"<p title=\"", "<p title='", nullptr},
      {"<a href=\"", "<p title=\"", nullptr},
      {"<script>\"", "<script>'", nullptr},
  };
  for (const auto& c : cases) {
    EscapeContext joined;
    bool ok = join_contexts(at(c.a), at(c.b), joined);
    bool reverse_ok = join_contexts(at(c.b), at(c.a), joined);
    EXPECT_EQ(ok, reverse_ok) << c.a << " | " << c.b;
    if (c.joined) {
      EXPECT_TRUE(ok) << c.a << " | " << c.b;
      EXPECT_EQ(describe(joined), c.joined) << c.a << " | " << c.b;
    } else {
      EXPECT_FALSE(ok) << c.a << " | " << c.b;
    }
  }
}

TEST(AttrKind, ByName) {
  EXPECT_EQ(attr_kind_of("HREF", Element::None), AttrKind::URL);
  EXPECT_EQ(attr_kind_of("xlink:href", Element::None), AttrKind::URL);
  EXPECT_EQ(attr_kind_of("data-src", Element::None), AttrKind::URL);
  EXPECT_EQ(attr_kind_of("onload", Element::None), AttrKind::Script);
  EXPECT_EQ(attr_kind_of("Style", Element::None), AttrKind::Style);
  EXPECT_EQ(attr_kind_of("srcset", Element::None), AttrKind::Srcset);
  EXPECT_EQ(attr_kind_of("type", Element::Script), AttrKind::ScriptType);
  EXPECT_EQ(attr_kind_of("type", Element::None), AttrKind::Plain);
  EXPECT_EQ(attr_kind_of("title", Element::None), AttrKind::Plain);
}

}  // namespace
}  // namespace larch::templates
