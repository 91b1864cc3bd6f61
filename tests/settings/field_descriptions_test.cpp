#include "framework/settings/field_descriptions.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::settings {
namespace {

TEST(FieldDescriptions, FollowTheDescriptorTableOneForEachField) {
  const auto fields = field_table();
  const auto descriptions = field_descriptions();
  ASSERT_EQ(descriptions.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(std::string(fields[i].name));
    EXPECT_EQ(descriptions[i].group, fields[i].group);
    EXPECT_EQ(descriptions[i].name, fields[i].name);
    EXPECT_FALSE(descriptions[i].text.empty());
    EXPECT_EQ(describe(fields[i]), descriptions[i].text);
  }
}

}  // namespace
}  // namespace larch::settings
