#include "framework/controller/prototype.h"

#include <gtest/gtest.h>

#include "framework/controller/page.h"

namespace larch::controller {
namespace {

class NamedController : public Page<NamedController> {
 public:
  int state = 0;
};

}  // namespace

namespace outer::inner {
class NestedController : public Page<NestedController> {};
}  // namespace outer::inner

namespace {

TEST(PrototypeTest, TheNameIsTheTypesOwnWithoutItsScope) {
  EXPECT_EQ(Prototype(std::make_unique<NamedController>()).name(), "NamedController");
  EXPECT_EQ(Prototype(std::make_unique<outer::inner::NestedController>()).name(),
            "NestedController");
}

TEST(PrototypeTest, EachControllerIsAFreshCopyOfTheRegisteredOne) {
  auto registered = std::make_unique<NamedController>();
  registered->state = 7;
  Prototype prototype(std::move(registered));
  std::unique_ptr<ControllerBase> first = prototype.make();
  static_cast<NamedController&>(*first).state = 8;
  std::unique_ptr<ControllerBase> second = prototype.make();
  ASSERT_NE(dynamic_cast<NamedController*>(second.get()), nullptr);
  EXPECT_EQ(static_cast<NamedController&>(*second).state, 7);
  EXPECT_NE(first.get(), second.get());
}

}  // namespace
}  // namespace larch::controller
