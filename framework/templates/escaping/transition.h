#pragma once
// Walking a piece of template text from a known context to the context after
// it. The text is the template's own, trusted; values never pass through here.

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/templates/escaping/escape_context.h"

namespace larch::templates {

struct TextTransition {
  EscapeContext after;
  // The text to write instead of the input, with HTML comments in element
  // text and JS/CSS comments in script and style bodies removed. Only set
  // when `changed`.
  std::string emitted;
  bool changed = false;
  // Not empty when the text cannot be escaped safely; error_offset is the
  // byte of the text where the walk stopped.
  std::string error;
  std::size_t error_offset = 0;
};

TextTransition transition_text(const EscapeContext& before, std::string_view text);

// The context an action standing at `c` is escaped in (an action right after
// "=" starts an unquoted value), and the context after it.
EscapeContext action_context(const EscapeContext& c);
EscapeContext after_action(const EscapeContext& c);

}  // namespace larch::templates
