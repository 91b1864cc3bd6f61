#include "controllers/fortnite.h"

#include <gtest/gtest.h>

#include "tests/program/page_fixture.h"

namespace controllers {
namespace {

TEST(FortniteControllerTest, GetNamesFortniteWithItsThreeTexts) {
  larch::testing::SetUpPage<FortniteController> setup("/fortnite", "FortniteController");
  setup.page.Get();
  EXPECT_EQ(setup.page.template_name(), "fortnite.tpl");
  EXPECT_EQ(setup.data(), (std::map<std::string, std::string>{{"RouterPattern", "/fortnite"},
                                                              {"fort", "nite"},
                                                              {"nite", "fort"},
                                                              {"testarray", "hi"}}));
  // "testarray" is the text "hi", not a list.
  EXPECT_EQ(setup.page.data().find(std::string_view("testarray"))->kind(),
            larch::core::Kind::Text);
  EXPECT_FALSE(setup.writer.touched());
}

}  // namespace
}  // namespace controllers
