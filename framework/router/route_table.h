#pragma once
// The route table: for each accepted method, the routes entered for it, as a
// tree of exact path segments. Routes are registered while the program
// initialises and only looked up afterwards, without locks.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/context/route_params.h"
#include "framework/controller/prototype.h"
#include "framework/router/methods.h"

namespace larch::router {

struct Route {
  std::string pattern;  // as passed to registration
  controller::Prototype page;
  bool session_on = false;  // `SessionOn` when registered
};

class RouteTable {
 public:
  RouteTable() = default;
  RouteTable(const RouteTable&) = delete;
  RouteTable& operator=(const RouteTable&) = delete;

  // Enters one route for every accepted method. With `case_sensitive` false
  // the pattern is entered in lower case; the route keeps it as passed.
  const Route& add(std::string_view pattern, std::unique_ptr<controller::ControllerBase> page,
                   bool case_sensitive, bool session_on);

  // The route for an already cleaned path in the method's table, or null.
  // A last segment that matches nothing and ends in ".json", ".xml" or
  // ".html" is tried without that ending; a route found so sets ":ext".
  const Route* find(std::string_view method, std::string_view cleaned_path,
                    context::RouteParams& params) const;

  std::size_t size() const { return routes_.size(); }

  // Visits the routes in registration order until the visitor returns true.
  template <typename Visitor>
  void for_each(Visitor&& visit) const {
    for (const auto& route : routes_) {
      if (visit(*route)) return;
    }
  }

 private:
  struct Node {
    std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;
    const Route* route = nullptr;

    const Node* child(std::string_view segment) const;
    Node& child_or_new(std::string_view segment);
  };

  std::vector<std::unique_ptr<Route>> routes_;
  std::array<Node, accepted_methods.size()> tables_;
};

}  // namespace larch::router
