#pragma once
// The dispatch: from a found route to the handler's return and the
// auto-render decision. A failure thrown by any step (a crash, an abort, the
// stop signal) ends it at once, skipping the rest, the finish hook included.

#include <string_view>

#include "framework/context/context.h"
#include "framework/controller/prototype.h"
#include "framework/controller/services.h"

namespace larch::controller {

void dispatch(const Prototype& prototype, context::Context& context, const Services& services);

// The request's method, or "PUT" or "DELETE" for a POST whose "_method"
// parameter (route parameter, else form value) is exactly that.
std::string_view dispatch_method(const context::Context& context);

}  // namespace larch::controller
