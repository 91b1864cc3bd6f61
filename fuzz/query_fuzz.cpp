// Checks the query decoder on arbitrary bytes: it never fails without saying
// why, and every pair it gives back round-trips through re-encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/context/query.h"

namespace {

std::string encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  larch::context::FormValues form;
  const auto error = larch::context::parse_query(query, form);
  if (error && error->empty()) std::abort();
  std::string again;
  for (const auto& entry : form) {
    if (!again.empty()) again += '&';
    again += encode(entry.name) + "=" + encode(entry.value);
  }
  larch::context::FormValues reparsed;
  if (larch::context::parse_query(again, reparsed)) std::abort();
  if (reparsed.size() != form.size()) std::abort();
  const auto* original = form.begin();
  for (const auto& entry : reparsed) {
    if (entry.name != original->name || entry.value != original->value) std::abort();
    ++original;
  }
  return 0;
}
