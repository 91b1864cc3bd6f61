#include "framework/templates/set/page_render.h"

#include <vector>

#include "framework/core/ascii_case.h"

namespace larch::templates {
namespace {

// Rebuilds from disk the entries this render will execute. Failures are
// logged by the build, and an entry that fails keeps its last good form.
void dev_reread(TemplateSet& set, std::string_view directory, const PageRender& page) {
  std::vector<std::string_view> names{page.template_name};
  if (!page.layout.empty()) names.push_back(page.layout);
  if (page.layout_sections) {
    for (const auto& [section, name] : *page.layout_sections) {
      if (!name.empty()) names.push_back(name);
    }
  }
  set.build_view_directory(directory, names);
}

std::optional<TemplateError> render_layout(TemplateSet& set, std::string_view directory,
                                           context::Context& context, const PageRender& page,
                                           const core::Value& data, std::string& out) {
  context.set_data(core::Value::static_text("LayoutContent"), core::Value(core::Kind::Html, out));
  if (page.layout_sections) {
    for (const auto& [section, name] : *page.layout_sections) {
      if (name.empty()) {
        context.set_data(core::Value(section), core::Value::static_text(""));
        continue;
      }
      out.clear();
      if (auto failure = set.execute_template(out, name, directory, data)) return failure;
      context.set_data(core::Value(section), core::Value(core::Kind::Html, out));
    }
  }
  out.clear();
  return set.execute_template(out, page.layout, directory, data);
}

}  // namespace

void resolve_template_name(PageRender& page) {
  if (page.template_name.empty()) {
    core::ascii::append_lower(page.template_name, page.controller_name);
    page.template_name += '/';
    core::ascii::append_lower(page.template_name, page.action_name);
    page.template_name += '.';
    page.template_name += page.template_extension;
  }
  if (!page.template_prefix.empty()) page.template_name.insert(0, page.template_prefix);
}

std::optional<TemplateError> render_to_bytes(TemplateSet& set, std::string_view views_path,
                                             context::Context& context, PageRender& page,
                                             std::string& out) {
  resolve_template_name(page);
  const std::string_view directory = page.view_path.empty() ? views_path : page.view_path;
  if (set.options().dev) dev_reread(set, directory, page);

  const core::Value data(context.shared_data());
  out.clear();
  auto failure = set.execute_template(out, page.template_name, directory, data);
  if (failure || page.layout.empty()) return failure;
  return render_layout(set, directory, context, page, data, out);
}

}  // namespace larch::templates
