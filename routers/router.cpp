#include "routers/router.h"

#include <memory>

#include "controllers/default.h"
#include "controllers/fortnite.h"
#include "framework/server/application.h"

namespace routers {

void init(larch::server::Application& app) {
  app.router("/", std::make_unique<controllers::MainController>());
  app.router("/fortnite", std::make_unique<controllers::FortniteController>());
}

}  // namespace routers
