#pragma once
// The call-site position of a logging call: std::source_location where the
// standard library provides it; with compilers whose library lacks it
// (clang 14 with libstdc++ 12) the same interface built on the builtins that
// both compilers evaluate at the call site.

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace larch::logs {
using SourceLocation = std::source_location;
}  // namespace larch::logs
#else
namespace larch::logs {
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.line_ = line;
    return where;
  }
  constexpr SourceLocation() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
};
}  // namespace larch::logs
#endif
