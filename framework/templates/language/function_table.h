#pragma once
// Functions that templates can call, by name. The framework fills one table
// for every entry; the language's own functions live in builtin_functions().
// A name in the framework's table takes the place of a built-in of that name
// (see builtins.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/value.h"
#include "framework/templates/language/output_filter.h"

namespace larch::templates {

// What a parameter accepts. An integer constant written in the template takes
// the kind its parameter asks for (Int, Uint, Float or Complex).
enum class ParamKind : std::uint8_t {
  Any,
  Bool,
  Int,    // Int, or a Uint that fits
  Uint,   // Uint, or a non-negative Int
  Float,
  Complex,
  Text,   // plain text only, not the trusted kinds
  Time,
  List,
  Map,
  Record,
  Function,
};

// How the arguments are evaluated: and/or stop at the first false/true one.
enum class Evaluation : std::uint8_t { Eager, StopAtFalse, StopAtTrue };

struct FunctionDescriptor {
  core::Function call;  // throws on failure; what() is the message
  std::vector<ParamKind> params;
  bool variadic = false;  // the last parameter takes zero or more arguments
  Evaluation evaluation = Evaluation::Eager;
  // Set on the contextual escaper's own functions: what `call` does to its
  // one argument, which a printing action may apply straight into its
  // output instead of making the escaped text as a value.
  std::shared_ptr<const OutputFilter> output_filter = nullptr;
};

class FunctionTable {
 public:
  void add(std::string name, FunctionDescriptor descriptor);
  std::shared_ptr<const FunctionDescriptor> find(std::string_view name) const;
  bool empty() const { return functions_.empty(); }

 private:
  std::map<std::string, std::shared_ptr<const FunctionDescriptor>, std::less<>> functions_;
};

}  // namespace larch::templates
