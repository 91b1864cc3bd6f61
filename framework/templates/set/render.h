#pragma once
// Page rendering over the controller base's fields: the render step renders
// the page's template completely into memory, then sends it in one write
// with "Content-Type" (unless one is set) and "Content-Length". A render
// that fails has written nothing.
//
// The controller base (above this module) fills a PageRender from its
// fields, calls render_step, and stores the resolved name back:
//   templates::PageRender page{...};
//   auto failure = templates::render_step(templates::view_registry(),
//                                         settings.WebConfig.ViewsPath, context, page);
//   base.set_template_name(std::move(page.template_name));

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
  bool render_enabled = true;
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

// Does nothing when rendering is off; otherwise renders into a buffer of
// the thread, and on success sets "Content-Type" when absent and sends the
// body. A failure is returned with nothing set or written.
std::optional<TemplateError> render_step(TemplateSet& set, std::string_view views_path,
                                         context::Context& context, PageRender& page);

// Sets "Content-Length", writes a pending output status (then clears it)
// and the bytes, in one write.
void send_body(context::Context& context, std::string_view bytes);

}  // namespace larch::templates
