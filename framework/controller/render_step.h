#pragma once
// The render step over the template set: the page controller's template
// fields go to the template module's page rendering, the rendered page is
// answered, and the resolved template name comes back into the controller.

#include <optional>
#include <string>

#include "framework/controller/controller_base.h"
#include "framework/media/compression_settings.h"
#include "framework/templates/set/template_set.h"

namespace larch::controller {

// Does nothing when the controller's rendering is off. Otherwise renders
// into a buffer of the thread and answers with the page (page_answer.h),
// compressed as `compression` says.
// Returns the error text of a template that failed while it ran, with
// nothing set or written; a template missing from the set is a crash and is
// thrown.
std::optional<std::string> render_from(templates::TemplateSet& set,
                                       const media::CompressionSettings& compression,
                                       ControllerBase& page);

}  // namespace larch::controller
