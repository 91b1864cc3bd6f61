#include "framework/core/failure.h"

#include "framework/core/text_form.h"

namespace larch::core {

Failure::Failure(Value value) : value_(std::move(value)), text_(to_text(value_)) {}

}  // namespace larch::core
