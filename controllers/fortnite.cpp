#include "controllers/fortnite.h"

namespace controllers {

void FortniteController::Get() {
  using larch::core::Value;
  set_template_name("fortnite.tpl");
  data().set(Value::static_text("fort"), Value::static_text("nite"));
  data().set(Value::static_text("nite"), Value::static_text("fort"));
  data().set(Value::static_text("testarray"), Value::static_text("hi"));
}

}  // namespace controllers
