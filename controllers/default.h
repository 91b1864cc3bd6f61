#pragma once
// The root page "/", rendered from "index.tpl".

#include "framework/controller/page.h"

namespace controllers {

class MainController : public larch::controller::Page<MainController> {
 public:
  void Get() override;
};

}  // namespace controllers
