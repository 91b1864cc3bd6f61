#include "framework/templates/escaping/html_references.h"

#include <gtest/gtest.h>

namespace larch::templates {
namespace {

TEST(NamedReference, FindsNamesThroughoutTheSortedList) {
  EXPECT_EQ(named_reference("AElig"), "\xC3\x86");  // the first name
  EXPECT_EQ(named_reference("zwnj;"), "\xE2\x80\x8C");  // the last name
  EXPECT_EQ(named_reference("amp;"), "&");
  EXPECT_EQ(named_reference("amp"), "&");
  EXPECT_EQ(named_reference("CounterClockwiseContourIntegral;"), "\xE2\x88\xB3");
  EXPECT_EQ(named_reference("notin"), std::nullopt);  // only with ";"
  EXPECT_EQ(named_reference("Amp;"), std::nullopt);   // case matters
  EXPECT_EQ(named_reference(""), std::nullopt);
}

TEST(DecodeReferences, NamedNumericAndLegacyReferencesInTextAndInAttributeValues) {
  struct Case {
    std::string_view input, in_text, in_attribute;
  };
  const Case cases[] = {
      // named, with ";"
      {"&lt;p&gt;", "<p>", "<p>"},
      {"&quest;&num;&colon;&sol;", "?#:/", "?#:/"},
      {"&Tab;&NewLine;", "\t\n", "\t\n"},
      {"&tab;&newline;", "&tab;&newline;", "&tab;&newline;"},  // names are case-sensitive
      {"&notin;", "\xE2\x88\x89", "\xE2\x88\x89"},
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8", "\xE2\x89\x82\xCC\xB8"},  // two code points
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3", "\xE2\x88\xB3"},
      // legacy, without ";": in attribute values not before "=" or a letter or digit
      {"&amp", "&", "&"},
      {"&amp &lt/", "& </", "& </"},
      {"a&AMPb", "a&b", "a&AMPb"},
      {"&ampx;", "&x;", "&ampx;"},  // the longest legacy prefix
      {"&amp=1", "&=1", "&amp=1"},
      {"&notit;", "\xC2\xAC" "it;", "&notit;"},
      // numeric, with HTML5's repairs
      {"&#65;&#x42;&#X43", "ABC", "ABC"},
      {"&#106avascript", "javascript", "javascript"},
      {"&#x41x", "Ax", "Ax"},
      {"&#128;&#129;", "\xE2\x82\xAC\xC2\x81", "\xE2\x82\xAC\xC2\x81"},  // windows-1252
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // no references
      {"&#; &#x; &bogus; & x", "&#; &#x; &bogus; & x", "&#; &#x; &bogus; & x"},
      {"&&lt;", "&<", "&<"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_references(c.input, ReferencePlace::text), c.in_text) << c.input;
    EXPECT_EQ(decode_references(c.input, ReferencePlace::attribute), c.in_attribute) << c.input;
  }
}

}  // namespace
}  // namespace larch::templates
