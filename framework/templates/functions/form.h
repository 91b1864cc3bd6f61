#pragma once
// "renderform": form fields for a record.
//
// A record describes its fields by itself: each Field has a name, a value
// and a text tag in the form `key:"value" key:"value"`. A field can be set
// from outside the record when its name begins with an upper-case ASCII
// letter; only those are rendered, and only when they hold a truth value, an
// integer, a floating-point number, text (trusted kinds included) or nothing
// (a field of any kind left empty). The tags "form", "id", "class" and
// "required" shape a field's markup.

#include <optional>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

// The value under `key` in a text tag; nullopt when the key is missing or
// the tag is malformed before it.
std::optional<std::string> tag_value(std::string_view tag, std::string_view key);

// The form fields of a record joined by "</br>"; empty for any other value.
std::string render_form(const core::Value& value);

void add_form_functions(FunctionTable& table);

}  // namespace larch::templates
