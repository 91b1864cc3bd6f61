#pragma once
// Page rendering over the controller base's fields: the page's template, and
// its layout when one is named, executed from the template set into memory.
// Answering with the page is the controller's render step.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/context/context.h"
#include "framework/templates/language/template_error.h"
#include "framework/templates/set/template_set.h"

namespace larch::templates {

// The controller base's fields that rendering reads.
struct PageRender {
  std::string_view controller_name;
  std::string_view action_name;
  std::string template_name;   // replaced by the resolved name
  std::string_view view_path;  // empty: `ViewsPath`
  std::string_view layout;     // empty: none
  const std::map<std::string, std::string>* layout_sections = nullptr;
  std::string_view template_prefix;
  std::string_view template_extension;
};

// An empty name becomes controller/action.extension in lower case; then the
// prefix goes in front.
void resolve_template_name(PageRender& page);

// Name resolution, the dev re-read (in "dev"), the execution of the page and,
// when a layout is named, of its sections and the layout, into `out`. The
// template data is the context's; a layout adds "LayoutContent" and the
// sections to it as trusted markup. Crashes as execute_template does.
std::optional<TemplateError> render_to_bytes(TemplateSet& set, std::string_view views_path,
                                             context::Context& context, PageRender& page,
                                             std::string& out);

}  // namespace larch::templates
