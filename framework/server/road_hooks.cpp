#include "framework/server/road_hooks.h"

#include "framework/controller/render_step.h"
#include "framework/errors/error_answer.h"

namespace larch::server {

router::RoadHooks road_hooks(Application& app) {
  const settings::Settings& settings = app.settings();
  const errors::ErrorPages& pages = app.error_pages();
  router::RoadHooks hooks;
  if (const auto& answers = app.challenge_answers(); answers && settings.Listen.EnableHTTP) {
    hooks.before_road = [answers](const http::Request& request, http::ResponseWriter& response) {
      return answers->answer_http01(request, response);
    };
  }
  hooks.error_answer = [&pages, &settings](std::string_view code, context::Context& context) {
    errors::error_answer(pages, settings, code, context);
  };
  hooks.services.settings = &settings;
  hooks.services.render = [&views = app.views(),
                           &compression = app.compression()](controller::ControllerBase& page) {
    return controller::render_from(views, compression, page);
  };
  hooks.services.has_error_page = [&pages](std::string_view code) { return pages.contains(code); };
  hooks.stats = app.request_stats();
  hooks.sessions = app.sessions();
  return hooks;
}

}  // namespace larch::server
