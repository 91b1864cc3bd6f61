#include "framework/controller/dispatch.h"

#include <stdexcept>
#include <string>

#include "framework/logs/logger.h"

namespace larch::controller {
namespace {

bool forgery_checked(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "DELETE";
}

void protect_from_forgery(ControllerBase& page, const context::Context& context) {
  page.xsrf_token();
  if (forgery_checked(context.request().method)) page.check_xsrf_cookie();
}

void run_method_handler(ControllerBase& page, std::string_view method) {
  if (method == "GET") return page.Get();
  if (method == "POST") return page.Post();
  if (method == "DELETE") return page.Delete();
  if (method == "PUT") return page.Put();
  if (method == "HEAD") return page.Head();
  if (method == "PATCH") return page.Patch();
  if (method == "OPTIONS") return page.Options();
  if (method == "TRACE") return page.Trace();
  if (!page.handler_func(method)) {
    throw std::runtime_error("no handler for method " + std::string(method));
  }
}

void auto_render(ControllerBase& page, const context::Context& context,
                 const settings::Settings& settings) {
  if (context.started() || context.output_status() != 0 || !settings.WebConfig.AutoRender) return;
  if (auto error = page.render()) logs::error(*error);
}

}  // namespace

std::string_view dispatch_method(const context::Context& context) {
  std::string_view method = context.request().method;
  if (method != "POST") return method;
  std::string_view override = context.params().get("_method");
  if (override.empty()) override = context.form().values().get("_method");
  if (override == "PUT") return "PUT";
  if (override == "DELETE") return "DELETE";
  return method;
}

void dispatch(const Prototype& prototype, context::Context& context, const Services& services) {
  std::string_view method = dispatch_method(context);
  std::unique_ptr<ControllerBase> page = prototype.make();
  page->set_up(context, prototype.name(), method, *page, services);
  page->prepare();
  if (services.settings->WebConfig.EnableXSRF) protect_from_forgery(*page, context);
  page->url_mapping();
  if (!context.started()) {
    run_method_handler(*page, method);
    auto_render(*page, context, *services.settings);
  }
  page->finish();
}

}  // namespace larch::controller
