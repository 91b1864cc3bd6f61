#include "framework/admin/routes_page.h"

#include "framework/admin/html.h"
#include "framework/router/methods.h"

namespace larch::admin {

std::string routes_html(const router::RouteTable& routes) {
  // Every route is entered for all the accepted methods.
  std::string methods;
  for (std::string_view method : router::accepted_methods) {
    if (!methods.empty()) methods += ", ";
    methods += method;
  }
  std::string table = "<table>\n";
  append_header_row(table, {"pattern", "controller", "methods"});
  routes.for_each([&](const router::Route& route) {
    append_row(table, {route.pattern, route.page.qualified_name(), methods});
    return false;
  });
  table += "</table>\n";
  return html_document("Routes", table);
}

}  // namespace larch::admin
