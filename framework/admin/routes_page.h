#pragma once
// The route table as the admin server shows it: pattern, page controller
// and the methods each route is entered for, in registration order.

#include <string>

#include "framework/router/route_table.h"

namespace larch::admin {

std::string routes_html(const router::RouteTable& routes);

}  // namespace larch::admin
