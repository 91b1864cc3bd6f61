#pragma once
// The program's route table: "/" to MainController, "/fortnite" to
// FortniteController, each for every accepted method.

namespace larch::server {
class Application;
}

namespace routers {

void init(larch::server::Application& app);

}  // namespace routers
