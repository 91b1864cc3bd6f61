#include "framework/server/startup.h"

#include <stdexcept>

#include "framework/errors/panic_guard.h"
#include "framework/router/methods.h"
#include "framework/settings/config_file.h"
#include "framework/templates/functions/template_functions.h"
#include "framework/templates/set/template_set.h"

namespace larch::server {
namespace {

bool is_accepted_method(std::string_view method) {
  return router::method_index(method).has_value();
}

// The template functions, for every entry of the template set; "urlfor"
// reads the route table, which is complete before the first template runs.
void register_template_functions(Application& app) {
  const router::RouteTable& routes = app.routes();
  auto walk_routes = [&routes](const templates::RouteVisitor& visit) {
    routes.for_each([&visit](const router::Route& route) {
      return visit({route.pattern, route.page.qualified_name(), is_accepted_method});
    });
  };
  templates::TemplateSet& views = app.views();
  templates::TemplateSetOptions options = views.options();
  options.functions =
      templates::make_template_functions(app.settings(), walk_routes, app.configuration());
  views.configure(std::move(options));
}

}  // namespace

Process::Process(void (*init_routes)(Application& app)) {
  settings_.RecoverFunc = errors::panic_guard(app_.error_pages());
  register_template_functions(app_);
  init_routes(app_);
}

settings::Settings configured_settings(settings::Configuration& in_force) {
  settings::early_read();
  settings::Settings settings = settings::build_defaults();
  settings::load(settings, settings::find_directories(settings::start_path_of_process()), in_force,
                 settings::process_targets());
  check_forgery_key(settings);
  return settings;
}

void check_forgery_key(const settings::Settings& settings) {
  if (settings.WebConfig.EnableXSRF && settings.WebConfig.XSRFKey.empty()) {
    throw std::runtime_error(
        "EnableXSRF is on but XSRFKey is empty: set XSRFKey to a secret of your own in the "
        "configuration file");
  }
}

}  // namespace larch::server
