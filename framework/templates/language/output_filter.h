#pragma once
// What a printing action may apply straight into the output in place of
// calling its pipeline's last function: the escaping a contextual escaper
// decided for that action. The bytes it appends must be those that printing
// the function's result would give.

#include <string>

#include "framework/core/value.h"

namespace larch::templates {

class OutputFilter {
 public:
  virtual ~OutputFilter() = default;
  // Appends the filtered form of the value; may throw, like the function.
  virtual void apply(std::string& out, const core::Value& value) const = 0;
};

}  // namespace larch::templates
