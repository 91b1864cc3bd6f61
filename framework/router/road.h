#pragma once
// The request road: the fixed order of steps that the request handler runs
// for every request, from the HTTP server's call to the end of the answer.
// The steps of later modules plug in through RoadHooks; the panic guard is
// the settings' RecoverFunc, run when a failure leaves the road.

#include <asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <string_view>

#include "framework/context/context.h"
#include "framework/context/form_parse.h"
#include "framework/controller/services.h"
#include "framework/http/handler.h"
#include "framework/router/route_table.h"
#include "framework/sessions/manager.h"
#include "framework/settings/settings.h"
#include "framework/stats/request_stats.h"

namespace larch::router {

struct RoadHooks {
  // Runs before the road and answers a request of its own (a certificate
  // authority's http-01 validation), or passes it on: true when it answered.
  std::function<bool(const http::Request&, http::ResponseWriter&)> before_road;
  // The static step for GET and HEAD, in two parts: find_static looks the
  // request's file up and tells whether the step answers, then
  // serve_static answers, started at once after it.
  std::function<bool(context::Context&)> find_static;
  std::function<asio::awaitable<void>(context::Context&)> serve_static;
  // Answers the request with the error page for a code text ("404").
  std::function<void(std::string_view code, context::Context&)> error_answer;
  // What every page controller is given.
  controller::Services services;
  // The admin server's statistics, when it is on; null otherwise.
  stats::RequestStats* stats = nullptr;
  // Starts and releases the requests' sessions; null while sessions are off.
  sessions::Manager* sessions = nullptr;
};

class RequestRoad {
 public:
  RequestRoad(const settings::Settings& settings, const RouteTable& routes, RoadHooks hooks);

  // The request handler: runs the road for one request.
  asio::awaitable<void> handle(http::ResponseWriter& response, http::Request& request) const;
  // The same, as the HTTP server's handler; the road must outlive it.
  http::Handler handler() const;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Step { passed, answered };
  // What the end of the road reports.
  struct RoadEnd {
    Clock::time_point start;
    std::chrono::system_clock::time_point wall_start;
    bool matched = false;
    const Route* route = nullptr;
  };

  std::string_view path_for_matching(context::Context& context) const;
  void announce_server(context::Context& context) const;
  Step check_method(context::Context& context) const;
  // True when the static step will answer; serve_static then does.
  bool finds_static(context::Context& context) const;
  // The body step, for methods other than GET and HEAD.
  asio::awaitable<Step> read_body(context::Context& context) const;
  // The route lookup, with the session step between it and the 404 answer.
  Step find_route(context::Context& context, std::string_view path, RoadEnd& end) const;
  Step start_session(context::Context& context) const;
  void release_session(context::Context& context) const;
  void enter_route(context::Context& context, std::string_view path, const Route& route) const;
  void end_of_road(context::Context& context, const RoadEnd& end) const;
  void guard_panic(context::Context& context) const;

  const settings::Settings& settings_;
  const RouteTable& routes_;
  RoadHooks hooks_;
  context::BodyLimits body_limits_;
  bool dev_;
};

}  // namespace larch::router
