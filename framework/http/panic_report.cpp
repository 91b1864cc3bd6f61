#include "framework/http/panic_report.h"

#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "framework/http/limits.h"

namespace larch::http {

std::string panic_report(std::string_view peer, std::string_view failure) {
  std::string report = "http: panic serving ";
  report.append(peer).append(": ").append(failure).append("\n");
  std::array<void*, 128> frames;
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  const std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames.data(), count),
                                                           &std::free);
  std::string stack;
  for (int i = 0; names && i < count && stack.size() < limits::max_stack_bytes; ++i) {
    stack.append(names.get()[i]).append("\n");
  }
  if (stack.size() > limits::max_stack_bytes) stack.resize(limits::max_stack_bytes);
  return report + stack;
}

}  // namespace larch::http
