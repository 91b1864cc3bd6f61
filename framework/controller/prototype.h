#pragma once
// A page controller as registered for a route: the instance given at
// registration, from which every request's controller is copied, the
// controller type's own name ("MainController"), and its qualified name: the
// program's name, then the type's scopes as a path
// ("larch-site/controllers/MainController").

#include <memory>
#include <string>
#include <string_view>

#include "framework/controller/controller_base.h"

namespace larch::controller {

class Prototype {
 public:
  explicit Prototype(std::unique_ptr<ControllerBase> instance);

  std::unique_ptr<ControllerBase> make() const { return instance_->clone(); }
  std::string_view name() const { return name_; }
  std::string_view qualified_name() const { return qualified_name_; }

 private:
  std::unique_ptr<ControllerBase> instance_;
  std::string name_;
  std::string qualified_name_;
};

// The unqualified name of the object's dynamic type.
std::string type_name_of(const ControllerBase& object);

// The program's name, "/", and the object's dynamic type with its scopes
// joined by "/".
std::string qualified_type_name_of(const ControllerBase& object);

}  // namespace larch::controller
