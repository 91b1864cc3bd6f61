#include "framework/controller/render_step.h"

#include "framework/templates/set/render.h"
#include "framework/templates/set/template_set.h"

namespace larch::controller {

std::optional<std::string> render_with_templates(ControllerBase& page) {
  templates::PageRender fields{
      .controller_name = page.controller_and_action().first,
      .action_name = page.controller_and_action().second,
      .template_name = std::string(page.template_name()),
      .view_path = page.view_path(),
      .layout = page.layout(),
      .layout_sections = page.layout_sections(),
      .template_prefix = page.template_prefix(),
      .template_extension = page.template_extension(),
      .render_enabled = page.render_enabled(),
  };
  std::optional<templates::TemplateError> failure =
      templates::render_step(templates::view_registry(),
                             page.services().settings->WebConfig.ViewsPath, page.context(),
                             fields);
  page.set_template_name(std::move(fields.template_name));
  if (failure) return std::move(failure->text);
  return std::nullopt;
}

}  // namespace larch::controller
