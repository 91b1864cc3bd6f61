#include "controllers/default.h"

#include <gtest/gtest.h>

#include "tests/program/page_fixture.h"

namespace controllers {
namespace {

TEST(MainControllerTest, GetNamesIndexWithTheSitesTwoTexts) {
  larch::testing::SetUpPage<MainController> setup("/", "MainController");
  setup.page.Get();
  EXPECT_EQ(setup.page.template_name(), "index.tpl");
  EXPECT_EQ(setup.data(), (std::map<std::string, std::string>{{"RouterPattern", "/"},
                                                              {"Website", "larch.dev"},
                                                              {"Email", "hello@larch.dev"}}));
  for (const auto& [key, value] : setup.page.data()) EXPECT_EQ(value.kind(), larch::core::Kind::Text);
  EXPECT_FALSE(setup.writer.touched());
  EXPECT_FALSE(setup.context.started());
}

}  // namespace
}  // namespace controllers
