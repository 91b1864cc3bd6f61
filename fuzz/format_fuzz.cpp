// Any format over a fixed mix of arguments formats without a fault, and
// formatting into a string that already holds text only appends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/core/formatter.h"

using larch::core::Value;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  static const Value args[] = {
      Value(-42), Value(7u), Value(1.5), Value("h\xc3\xa9llo\xff"), Value(),
      Value(true), Value(std::complex<double>(1, -2)),
      Value(larch::core::List{Value(1), Value("x")}), Value::error("e"), Value(3)};
  const std::string plain = larch::core::format(format, args);
  std::string appended = "prefix";
  larch::core::format_to(appended, format, args);
  if (appended != "prefix" + plain) std::abort();
  return 0;
}
