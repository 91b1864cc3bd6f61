#pragma once
// Failures unwind the handling of a request (or start-up) to the one place
// that answers them. A Failure carries a value of any kind: the number 404
// and the text "404" are different failures. The stop signal has its own
// type so that it is recognised by type, never by text. Any other exception
// is a crash whose text is what().

#include <exception>
#include <string>

#include "framework/core/value.h"

namespace larch::core {

class Failure : public std::exception {
 public:
  explicit Failure(Value value);
  const Value& value() const { return value_; }
  // The value's default text form.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Value value_;
  std::string text_;
};

// Ends the handling of a request quietly, with whatever was written by then.
class StopSignal : public std::exception {
 public:
  const char* what() const noexcept override { return "stop request"; }
};

}  // namespace larch::core
