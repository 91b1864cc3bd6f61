#pragma once
// The base of every page controller: Page<Self> supplies the copy that makes
// a fresh controller for each request from the registered one.

#include <memory>

#include "framework/controller/controller_base.h"

namespace larch::controller {

template <typename Self>
class Page : public ControllerBase {
 public:
  std::unique_ptr<ControllerBase> clone() const override {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }
};

}  // namespace larch::controller
