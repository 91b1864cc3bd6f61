#include "framework/router/road.h"

#include <charconv>

#include "framework/context/access_record.h"
#include "framework/context/context_pool.h"
#include "framework/controller/dispatch.h"
#include "framework/core/path_clean.h"
#include "framework/core/utf8.h"
#include "framework/logs/dev_request_line.h"
#include "framework/logs/logger.h"

namespace larch::router {
namespace {

bool reads_no_body(std::string_view method) { return method == "GET" || method == "HEAD"; }
bool reads_body(std::string_view method) { return !reads_no_body(method); }

// The name the statistics give the request's handler: the route's page
// controller, or what answered the request when no route did.
std::string_view handler_name(bool matched, const Route* route) {
  if (route) return route->page.qualified_name();
  return matched ? "(static)" : "(none)";
}

}  // namespace

RequestRoad::RequestRoad(const settings::Settings& settings, const RouteTable& routes,
                         RoadHooks hooks)
    : settings_(settings),
      routes_(routes),
      hooks_(std::move(hooks)),
      body_limits_{settings.MaxMemory, settings.MaxUploadSize, settings.CopyRequestBody},
      dev_(settings.RunMode == "dev") {}

http::Handler RequestRoad::handler() const {
  return [this](http::ResponseWriter& response, http::Request& request) {
    return handle(response, request);
  };
}

asio::awaitable<void> RequestRoad::handle(http::ResponseWriter& response,
                                          http::Request& request) const {
  if (hooks_.before_road && hooks_.before_road(request, response)) co_return;
  auto context = context::ContextPool::for_this_thread().take(response, request);
  std::string_view path = path_for_matching(*context);
  // A target without a path reaches no route and no error page.
  if (path.empty() || path.front() != '/') co_return;
  context->params().set(":splat", path.substr(1));
  RoadEnd end{Clock::now(), std::chrono::system_clock::now()};
  try {
    context->set_compress(settings_.EnableGzip);
    announce_server(*context);
    Step step = check_method(*context);
    if (step == Step::passed && finds_static(*context)) {
      co_await hooks_.serve_static(*context);
      end.matched = true;
      step = Step::answered;
    }
    if (step == Step::passed && reads_body(request.method)) step = co_await read_body(*context);
    if (step == Step::passed) step = find_route(*context, path, end);
    if (step == Step::passed) {
      enter_route(*context, path, *end.route);
      controller::dispatch(end.route->page, *context, hooks_.services);
    }
    end_of_road(*context, end);
    release_session(*context);
  } catch (...) {
    release_session(*context);
    guard_panic(*context);
  }
}

std::string_view RequestRoad::path_for_matching(context::Context& context) const {
  auto& scratch = context.path_scratch();
  std::string_view path = context.request().path;
  if (!settings_.RouterCaseSensitive) {
    scratch.lowered.clear();
    core::append_lower(scratch.lowered, path);
    path = scratch.lowered;
  }
  return core::clean_path(path, scratch.cleaned);
}

void RequestRoad::announce_server(context::Context& context) const {
  if (dev_) context.set_header("Server", settings_.ServerName);
}

RequestRoad::Step RequestRoad::check_method(context::Context& context) const {
  if (method_index(context.request().method)) return Step::passed;
  hooks_.error_answer("405", context);
  return Step::answered;
}

bool RequestRoad::finds_static(context::Context& context) const {
  return reads_no_body(context.request().method) && hooks_.find_static &&
         hooks_.find_static(context);
}

asio::awaitable<RequestRoad::Step> RequestRoad::read_body(context::Context& context) const {
  context::BodyStepResult result =
      co_await context::run_body_step(context.request(), body_limits_, context.form());
  switch (result.outcome) {
    case context::BodyStepResult::Outcome::ok:
      co_return Step::passed;
    case context::BodyStepResult::Outcome::payload_too_large:
      logs::error("payload too large");
      hooks_.error_answer("413", context);
      co_return Step::answered;
    case context::BodyStepResult::Outcome::parse_failed:
      logs::error("Error parsing request body:" + result.cause);
      hooks_.error_answer(result.error_status() == 413 ? "413" : "500", context);
      co_return Step::answered;
  }
  co_return Step::passed;
}

RequestRoad::Step RequestRoad::find_route(context::Context& context, std::string_view path,
                                          RoadEnd& end) const {
  end.route = routes_.find(context.request().method, path, context.params());
  if (hooks_.sessions && (!end.route || end.route->session_on) &&
      start_session(context) == Step::answered) {
    return Step::answered;
  }
  if (!end.route) {
    hooks_.error_answer("404", context);
    return Step::answered;
  }
  end.matched = true;
  return Step::passed;
}

RequestRoad::Step RequestRoad::start_session(context::Context& context) const {
  try {
    hooks_.sessions->start(context.request(), context.response(), context.session_slot());
    return Step::passed;
  } catch (const std::exception& failure) {
    logs::error(failure);
    hooks_.error_answer("503", context);
    return Step::answered;
  }
}

void RequestRoad::release_session(context::Context& context) const {
  if (hooks_.sessions) hooks_.sessions->release(context.session_slot(), context.response());
}

void RequestRoad::enter_route(context::Context& context, std::string_view path,
                              const Route& route) const {
  std::string_view splat = path.substr(1);  // ":splat", read from the path it was set from
  for (std::size_t index = 0; !splat.empty(); ++index) {
    std::size_t slash = splat.find('/');
    char key[20];
    char* key_end = std::to_chars(key, key + sizeof key, index).ptr;
    context.params().set(std::string_view(key, key_end - key), splat.substr(0, slash));
    if (slash == std::string_view::npos) break;
    splat.remove_prefix(slash + 1);
  }
  context.set_data(core::Value::static_text("RouterPattern"),
                   core::Value::static_text(route.pattern));
}

void RequestRoad::end_of_road(context::Context& context, const RoadEnd& end) const {
  const http::Request& request = context.request();
  int status = context.written_status() > 0 ? context.written_status() : 200;
  auto elapsed = Clock::now() - end.start;
  context::log_access_record(settings_, request, status, end.wall_start, elapsed);
  if (hooks_.stats) {
    hooks_.stats->record(request.method, request.path, handler_name(end.matched, end.route),
                         elapsed);
  }
  if (dev_ && !settings_.Log.AccessLogs) {
    logs::log_dev_request({
        .forwarded_for = request.header.get("X-Forwarded-For"),
        .remote_address = request.remote_addr,
        .status = status,
        .elapsed = elapsed,
        .matched = end.matched,
        .route_pattern = end.route ? std::string_view(end.route->pattern) : std::string_view{},
        .method = request.method,
        .path = request.path,
    });
  }
  if (context.output_status() != 0) context.write_status(context.output_status());
}

void RequestRoad::guard_panic(context::Context& context) const {
  if (!settings_.RecoverFunc) throw;
  settings_.RecoverFunc(context, settings_);
}

}  // namespace larch::router
