#pragma once
// The name-value pairs of PARAMS and GET_VALUES streams: each length in one
// byte when it is below 128, else in four with the top bit set, then the
// name's bytes and the value's.

#include <string>
#include <string_view>
#include <vector>

namespace larch::fastcgi {

struct NameValue {
  std::string_view name;
  std::string_view value;
};

// The pairs of a whole stream, in order, as views into it (`pairs` keeps its
// storage); false when a length runs past the stream's end.
bool decode_pairs(std::string_view stream, std::vector<NameValue>& pairs);

void append_pair(std::string& out, std::string_view name, std::string_view value);

}  // namespace larch::fastcgi
