#pragma once
// "urlfor": the URL of the route whose page controller serves an endpoint
// "controller.Handler" (or "path.controller.Handler"), with the pairs of
// further arguments as its query, unescaped. The route table lives above
// this module; the router hands in a walk over its routes at start-up.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

// A route as "urlfor" sees it.
struct RouteView {
  std::string_view path;  // the pattern as registered
  // The page controller type's qualified name: the path of the source unit
  // that declares it, "/", the type's name ("site/controllers/MainController").
  std::string_view controller;
  // Whether the route dispatches a request of this method (upper case) to
  // its page controller. Null: none.
  bool (*dispatches)(std::string_view method) = nullptr;
};

// Calls the visitor with every route in registration order until it returns
// true. Only reads the route table, which no longer changes once templates
// execute.
using RouteVisitor = std::function<bool(const RouteView&)>;
using RouteWalk = std::function<void(const RouteVisitor&)>;

// args: the endpoint, then keys and values. A malformed call logs a warning
// and gives the empty text; so does, silently, an endpoint without a route.
std::string url_for(const RouteWalk& routes, std::span<const core::Value> args);

void add_url_function(FunctionTable& table, RouteWalk routes);

}  // namespace larch::templates
