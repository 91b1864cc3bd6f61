#pragma once
// The built-ins that the template fuzzers call, each refusing results above a
// size: a text that doubles itself ({{$x = print $x $x}}) would otherwise
// outgrow memory within the step limit.

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include "framework/core/value.h"
#include "framework/templates/language/builtins.h"
#include "framework/templates/language/function_table.h"

namespace larch::fuzz {

inline constexpr std::size_t max_value_text = 16 * 1024;

inline std::shared_ptr<templates::FunctionTable> bounded_builtins() {
  using core::Value;
  auto table = std::make_shared<templates::FunctionTable>();
  for (const char* name : {"and", "or", "not", "len", "index", "slice", "print", "printf",
                           "println", "html", "js", "urlquery", "call"}) {
    templates::FunctionDescriptor descriptor = *templates::builtin_functions().find(name);
    descriptor.call = [inner = descriptor.call](std::span<const Value> args) {
      Value result = inner(args);
      if (result.is_text_kind() && result.as_text().size() > max_value_text) {
        throw std::runtime_error("result too long");
      }
      return result;
    };
    table->add(name, std::move(descriptor));
  }
  return table;
}

}  // namespace larch::fuzz
