#include "framework/admin/admin_server.h"
#include "framework/server/run.h"
#include "routers/router.h"

int main() { larch::server::run_with(&routers::init, &larch::admin::start_admin_server); }
