#pragma once
// The contextual escaper. Walks every template of a namespace together with
// the HTML structure of its text, gives each printing action a context and
// appends the escaping that context needs to its pipeline. A template called
// with {{template}} is analysed in the caller's context, one copy per context.
// A template that cannot be escaped safely gets a rejection (Tree::rejection)
// naming the template and the place; every execution of it then fails.
//
// It is a Namespace's escape pass (Namespace::set_escape_pass), which the
// namespace runs once, before its first execution; the template set gives it
// to every entry.

#include <optional>

#include "framework/templates/language/namespace.h"
#include "framework/templates/language/template_error.h"

namespace larch::templates {

std::optional<TemplateError> escape_templates(Namespace& templates);

}  // namespace larch::templates
