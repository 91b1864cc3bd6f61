#pragma once
// The formatter shared by the console log and the template language's printf:
// verbs %s %d %f %v %q (and the rest of the usual family), flags and widths
// counted in characters.

#include <span>
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace larch::core {

void format_to(std::string& out, std::string_view format, std::span<const Value> args);
std::string format(std::string_view format, std::span<const Value> args);

template <typename... Args>
std::string sprintf(std::string_view fmt, const Args&... args) {
  const Value values[] = {Value(args)..., Value()};
  return format(fmt, std::span<const Value>(values, sizeof...(Args)));
}

}  // namespace larch::core
