#pragma once
// The render step over the template set: the page controller's template
// fields go to the template module's page rendering, and the resolved
// template name comes back into the controller.

#include <optional>
#include <string>

#include "framework/controller/controller_base.h"

namespace larch::controller {

// The error text of a template that failed while it ran; a template missing
// from the template set is a crash and is thrown.
std::optional<std::string> render_with_templates(ControllerBase& page);

}  // namespace larch::controller
