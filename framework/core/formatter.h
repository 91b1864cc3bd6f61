#pragma once
// The formatter shared by the console log and the template language's printf:
// verbs %s %d %f %v %q (and the rest of the usual family), flags and widths
// counted in characters.
//
// Verbs: %v default text form (%+v and %#v print as %v); %s text; %q quoted
// text ("%+q" ASCII only, "%#q" back-quoted when possible) or a quoted
// character for integers; %x %X hex of integers or of text bytes; %d %b %o %O
// %c %U integers; %e %E %f %F %g %G floats and complex; %t bool; %% a percent.
// Flags "-+# 0", width and precision (also "*" from an int argument). Widths
// count UTF-8 characters and never cut; a precision cuts text to that many
// characters. Lists, maps and records apply the verb to each element.
// Faults are written inline: "%!d(string=hi)" wrong kind, "%!s(MISSING)",
// "%!(EXTRA string=x)", "%!z(int=5)" unknown verb, "%!(NOVERB)",
// "%!(BADWIDTH)", "%!(BADPREC)" (widths above 1000000 are refused).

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
