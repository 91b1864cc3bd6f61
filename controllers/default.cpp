#include "controllers/default.h"

namespace controllers {
namespace {

constexpr std::string_view website = "larch.dev";
constexpr std::string_view email = "hello@larch.dev";

}  // namespace

void MainController::Get() {
  using larch::core::Value;
  data().set(Value::static_text("Website"), Value::static_text(website));
  data().set(Value::static_text("Email"), Value::static_text(email));
  set_template_name("index.tpl");
}

}  // namespace controllers
