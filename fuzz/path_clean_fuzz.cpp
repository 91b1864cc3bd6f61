// Cleaning is idempotent, never grows a path beyond one extra byte ("" -> "."),
// and gives the same text whether or not it could avoid copying.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/core/path_clean.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  std::string buffer;
  const std::string cleaned(larch::core::clean_path(path, buffer));
  if (cleaned != larch::core::clean_path(path)) std::abort();
  if (larch::core::clean_path(cleaned) != cleaned) std::abort();
  if (cleaned.empty() || cleaned.size() > path.size() + 1) std::abort();
  if (!path.empty() && path[0] == '/' && cleaned[0] != '/') std::abort();
  return 0;
}
