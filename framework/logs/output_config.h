#pragma once
// Decoding of an output configuration: a JSON object whose keys are matched
// without regard to case (the last match wins) and whose other keys are
// ignored. A key that is absent or null leaves its field unchanged.
//
// Errors (thrown as ConfigError), stable in form:
//   not JSON:        "json: " + the JSON reader's message, e.g.
//                    "json: parse error at line 1, column 2: syntax error ..."
//   not an object:   "json: cannot decode array into an output configuration"
//   wrong type:      "json: \"level\" must be an integer, got string"
//                    (integer, boolean, string, list of strings)
//   integer range:   "json: \"level\" is out of range"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/logs/output.h"

namespace larch::logs {

struct ConfigField {
  std::string_view key;
  std::variant<int*, std::int64_t*, bool*, std::string*, std::vector<std::string>*> target;
};

// `empty_ok`: the empty text is accepted and changes nothing (the console's rule).
void decode_output_config(std::string_view text, std::span<const ConfigField> fields,
                          bool empty_ok = false);

// Every output refuses a non-empty "formatter": no line formatter is registered.
void check_formatter(const std::string& formatter);

// Parses a file mode written in octal, such as "0660"; `key` names it in the error.
unsigned parse_file_mode(std::string_view key, std::string_view text);

}  // namespace larch::logs
