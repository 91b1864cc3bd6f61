#pragma once
// The page "/fortnite", rendered from "fortnite.tpl".

#include "framework/controller/page.h"

namespace controllers {

class FortniteController : public larch::controller::Page<FortniteController> {
 public:
  void Get() override;
};

}  // namespace controllers
