#include "framework/controller/prototype.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

namespace larch::controller {
namespace {

std::string demangled_type_name(const ControllerBase& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace

Prototype::Prototype(std::unique_ptr<ControllerBase> instance)
    : instance_(std::move(instance)),
      name_(type_name_of(*instance_)),
      qualified_name_(qualified_type_name_of(*instance_)) {}

std::string type_name_of(const ControllerBase& object) {
  const std::string name = demangled_type_name(object);
  std::size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

std::string qualified_type_name_of(const ControllerBase& object) {
  std::string qualified = program_invocation_short_name;
  const std::string name = demangled_type_name(object);
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t scope = name.find("::", start);
    qualified += '/';
    qualified.append(name, start, scope == std::string::npos ? std::string::npos : scope - start);
    if (scope == std::string::npos) break;
    start = scope + 2;
  }
  return qualified;
}

}  // namespace larch::controller
