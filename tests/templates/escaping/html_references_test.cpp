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

}  // namespace
}  // namespace larch::templates
