#pragma once
// The default text form of a value: what "%v" prints.
//   text and the trusted kinds: unchanged; an error: its message; nil: "<nil>"
//   bool: "true"/"false"; integers: decimal
//   float: shortest digits that read back, plain for decimal exponents -4..20,
//          else 1e+21 / 1e-05; "+Inf", "-Inf", "NaN"; complex: "(1+2i)"
//   list: "[a b c]"; map: "map[k1:v1 k2:v2]" in key order; record: "{v1 v2}"
//   time: "2006-01-02 15:04:05.123456789 -0700" (fraction trimmed, "+0000 UTC"
//         at offset zero); function: its address "0x...", "<nil>" when empty

#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace larch::core {

void append_text(std::string& out, const Value& value);
std::string to_text(const Value& value);

// The shape of lists, maps and records: `open`, the elements written by `each`
// with a blank between them, then `close`.
template <typename Range, typename Each>
void append_sequence(std::string& out, std::string_view open, const Range& range, char close,
                     Each each) {
  out += open;
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += ' ';
    first = false;
    each(element);
  }
  out += close;
}

}  // namespace larch::core
