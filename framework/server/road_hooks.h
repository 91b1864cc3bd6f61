#pragma once
// The steps of other modules on the request road, as the server run gives
// them: the http-01 answers of automatic certificates before the road, the
// error answer, the render step over the template set, the error page test,
// the request statistics and the session manager. The application adds the
// static step.

#include "framework/router/road.h"
#include "framework/server/application.h"

namespace larch::server {

// The hooks refer to the application's settings, error pages, template set,
// compression settings and statistics.
router::RoadHooks road_hooks(Application& app);

}  // namespace larch::server
