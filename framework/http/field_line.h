#pragma once
// One header field line of an answer: "Name: value" and a line end. A line
// end inside the value would split the answer: it is written as a blank.

#include <string>
#include <string_view>

namespace larch::http {

// False for a name that no field line may carry (empty, blanks, controls, ":").
bool valid_field_name(std::string_view name);

void append_field(std::string& out, std::string_view name, std::string_view value);

}  // namespace larch::http
